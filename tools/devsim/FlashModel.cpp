/*
 * Models buffered flash writes as copies between two arrays that share the same offsets, with a
 * flag per byte recording what was programmed. Data waits in the write buffer until Program moves
 * it to flash. Ranges are checked before an array is touched, and a page that would run past the
 * end of the flash is cut short there.
 */
#include "tools/devsim/FlashModel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace devsim {

FlashModel::FlashModel() : written_(kSize, false) {
  flash_.fill(0xFF);
  writeBuffer_.fill(0xFF);
}

// Subtracting instead of adding avoids wrap-around: address 0xFFFFFFFF plus length 2 would come
// out as 1 and seem to fit.
bool FlashModel::Fits(std::uint32_t address, std::uint32_t length) {
  return address <= kSize && length <= kSize - address;
}

bool FlashModel::PreparePage(std::uint32_t pageBase, std::uint32_t pageSize) {
  // The inner min keeps the subtraction from going below zero; a base at or past the end gives
  // length 0 and is refused.
  const std::uint32_t length = std::min<std::uint32_t>(pageSize, kSize - std::min<std::uint32_t>(pageBase, kSize));
  if (!Fits(pageBase, length) || length == 0) return false;
  std::copy_n(flash_.begin() + pageBase, length, writeBuffer_.begin() + pageBase);
  return true;
}

bool FlashModel::FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) {
  if (!Fits(address, length)) return false;
  std::copy_n(data, length, writeBuffer_.begin() + address);
  return true;
}

bool FlashModel::Program(std::uint32_t address, std::uint32_t length, std::uint32_t pageSize) {
  if (!Fits(address, length)) return false;
  // Every page the data touches is programmed from the buffer, which is then erased again.
  const std::uint32_t last = length == 0 ? address : address + length - 1;
  // With 128-byte pages, address 0x0130 and length 0x60 end at 0x018F, so the pages at 0x0100 and
  // 0x0180 are programmed. The page size must not be zero.
  for (std::uint32_t pageBase = address / pageSize * pageSize; pageBase <= last && pageBase < kSize;
       pageBase += pageSize) {
    const std::uint32_t pageLength = std::min<std::uint32_t>(pageSize, kSize - pageBase);
    std::copy_n(writeBuffer_.begin() + pageBase, pageLength, flash_.begin() + pageBase);
    std::fill_n(writeBuffer_.begin() + pageBase, pageLength, std::uint8_t{0xFF});
  }
  // Only the bytes asked for are marked, not the rest of their pages.
  std::fill_n(written_.begin() + address, length, true);
  return true;
}

std::size_t FlashModel::WrittenCount() const {
  return static_cast<std::size_t>(std::count(written_.begin(), written_.end(), true));
}

void FlashModel::SaveTo(const std::string& path) const {
  const std::string partial = path + ".part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(flash_.data()), static_cast<std::streamsize>(flash_.size()));
    if (!file) throw std::runtime_error("cannot write flash file \"" + partial + "\"");
  }
  // The block above has closed the file by now; the rename then puts the full file in place in one
  // step.
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot rename flash file to \"" + path + "\"");
  }
}

}  // namespace devsim
