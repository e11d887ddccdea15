#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// The device's 64 KiB of flash and the RAM buffer that write-data commands fill.
//
// Deliberately simple: erasing sets a page to 0xFF, programming copies bytes from the write
// buffer (it does not model flash that can only clear bits). Each programmed byte is marked as
// written, and erasing clears the mark, so a test can tell "programmed with 0xFF" from "never
// touched" and compare the flash with an image: the image where it has data, 0xFF elsewhere.
class FlashModel {
 public:
  static constexpr std::size_t kSize = 0x10000;

  FlashModel();

  // Each returns false, changing nothing, when the range does not lie inside the 64 KiB.
  bool Erase(std::uint32_t address, std::uint32_t length);
  bool FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  bool Program(std::uint32_t address, std::uint32_t length);

  const std::array<std::uint8_t, kSize>& Contents() const { return flash_; }
  bool IsWritten(std::uint32_t address) const { return address < kSize && written_[address]; }
  std::size_t WrittenCount() const;

  // Writes the 65536 flash bytes so that a reader never sees a half-written file.
  void SaveTo(const std::string& path) const;

 private:
  static bool Fits(std::uint32_t address, std::uint32_t length);

  std::array<std::uint8_t, kSize> flash_;
  std::array<std::uint8_t, kSize> writeBuffer_;
  std::vector<bool> written_;
};

}  // namespace devsim
