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

bool FlashModel::Fits(std::uint32_t address, std::uint32_t length) {
  return address <= kSize && length <= kSize - address;
}

bool FlashModel::Erase(std::uint32_t address, std::uint32_t length) {
  if (!Fits(address, length)) return false;
  std::fill_n(flash_.begin() + address, length, std::uint8_t{0xFF});
  std::fill_n(written_.begin() + address, length, false);
  return true;
}

bool FlashModel::FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) {
  if (!Fits(address, length)) return false;
  std::copy_n(data, length, writeBuffer_.begin() + address);
  return true;
}

bool FlashModel::Program(std::uint32_t address, std::uint32_t length) {
  if (!Fits(address, length)) return false;
  std::copy_n(writeBuffer_.begin() + address, length, flash_.begin() + address);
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
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot rename flash file to \"" + path + "\"");
  }
}

}  // namespace devsim
