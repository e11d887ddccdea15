#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// The device's 64 KiB of flash and the RAM page buffer that write-data commands fill.
//
// Flash is programmed a whole page at a time: programming erases the page and writes the
// buffer's copy of it, after which the buffer holds erased bytes again. Preparing a page first
// loads its current contents into the buffer, so a partial write keeps the rest of the page;
// without it the rest of the page ends up erased. Deliberately simple otherwise (no flash that
// can only clear bits). Each programmed data byte is marked as written, so a test can tell
// "programmed with 0xFF" from "never touched" and compare the flash with an image.
class FlashModel {
 public:
  static constexpr std::size_t kSize = 0x10000;

  FlashModel();

  // Each returns false, changing nothing, when the range does not lie inside the 64 KiB.
  bool PreparePage(std::uint32_t pageBase, std::uint32_t pageSize);
  bool FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  // Programs every page that address..address+length touches (the page of address when empty).
  bool Program(std::uint32_t address, std::uint32_t length, std::uint32_t pageSize);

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
