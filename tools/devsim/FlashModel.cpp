#include "tools/devsim/FlashModel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace devsim {

FlashModel::FlashModel(std::size_t size)
    : flash_(size, 0xFF)
    , written_(size, false)
{
    if (size == 0 || size > kMaxSize)
        throw std::invalid_argument("flash size must be 1 to 16 MiB");
}

bool FlashModel::Fits(std::uint32_t address, std::uint32_t length) const
{
    return address <= flash_.size() && length <= flash_.size() - address;
}

bool FlashModel::PreparePage(std::uint32_t pageBase, std::uint32_t pageSize)
{
    const auto size = static_cast<std::uint32_t>(flash_.size());
    const std::uint32_t length = std::min<std::uint32_t>(pageSize, size - std::min<std::uint32_t>(pageBase, size));
    if (!Fits(pageBase, length) || length == 0)
        return false;
    if (writeBuffer_.empty())
        writeBuffer_.assign(flash_.size(), 0xFF);
    std::copy_n(flash_.begin() + pageBase, length, writeBuffer_.begin() + pageBase);
    return true;
}

bool FlashModel::FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    if (!Fits(address, length))
        return false;
    if (writeBuffer_.empty())
        writeBuffer_.assign(flash_.size(), 0xFF);
    std::copy_n(data, length, writeBuffer_.begin() + address);
    return true;
}

bool FlashModel::Program(std::uint32_t address, std::uint32_t length, std::uint32_t pageSize)
{
    if (!Fits(address, length))
        return false;
    if (writeBuffer_.empty())
        writeBuffer_.assign(flash_.size(), 0xFF);
    // Every page the data touches is programmed from the buffer, which is then erased again.
    const auto size = static_cast<std::uint32_t>(flash_.size());
    const std::uint32_t last = length == 0 ? address : address + length - 1;
    for (std::uint32_t pageBase = address / pageSize * pageSize; pageBase <= last && pageBase < size;
         pageBase += pageSize) {
        const std::uint32_t pageLength = std::min<std::uint32_t>(pageSize, size - pageBase);
        std::copy_n(writeBuffer_.begin() + pageBase, pageLength, flash_.begin() + pageBase);
        std::fill_n(writeBuffer_.begin() + pageBase, pageLength, std::uint8_t{0xFF});
    }
    std::fill_n(written_.begin() + address, length, true);
    return true;
}

bool FlashModel::Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    if (!Fits(address, length))
        return false;
    std::copy_n(data, length, flash_.begin() + address);
    std::fill_n(written_.begin() + address, length, true);
    return true;
}

bool FlashModel::Read(std::uint32_t address, std::uint8_t* data, std::uint32_t length) const
{
    if (!Fits(address, length))
        return false;
    std::copy_n(flash_.begin() + address, length, data);
    return true;
}

std::size_t FlashModel::WrittenCount() const
{
    return static_cast<std::size_t>(std::count(written_.begin(), written_.end(), true));
}

void FlashModel::SaveTo(const std::string& path) const
{
    const std::string partial = path + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(flash_.data()), static_cast<std::streamsize>(flash_.size()));
        if (!file)
            throw std::runtime_error("cannot write flash file \"" + partial + "\"");
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename flash file to \"" + path + "\"");
    }
}

} // namespace devsim
