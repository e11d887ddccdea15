#include "tools/devsim/FlashModel.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "rtl/SysUtils.h"

namespace devsim {

TFlashModel::TFlashModel(std::size_t size) : FFlash(size, 0xFF), FWritten(size, false)
{
    if (size == 0 || size > MaxSize)
        throw ERangeError("flash size must be 1 to 16 MiB");
}

bool TFlashModel::Fits(std::uint32_t address, std::uint32_t length) const
{
    return address <= FFlash.size() && length <= FFlash.size() - address;
}

std::vector<std::uint8_t>& TFlashModel::WriteBuffer()
{
    if (FWriteBuffer.empty())
        FWriteBuffer.assign(FFlash.size(), 0xFF);
    return FWriteBuffer;
}

bool TFlashModel::PreparePage(std::uint32_t pageBase, std::uint32_t pageSize)
{
    const auto size = static_cast<std::uint32_t>(FFlash.size());
    const std::uint32_t length = std::min<std::uint32_t>(pageSize, size - std::min<std::uint32_t>(pageBase, size));
    if (!Fits(pageBase, length) || length == 0)
        return false;
    std::copy_n(FFlash.begin() + pageBase, length, WriteBuffer().begin() + pageBase);
    return true;
}

bool TFlashModel::FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    if (!Fits(address, length))
        return false;
    std::copy_n(data, length, WriteBuffer().begin() + address);
    return true;
}

bool TFlashModel::Program(std::uint32_t address, std::uint32_t length, std::uint32_t pageSize)
{
    if (!Fits(address, length))
        return false;
    std::vector<std::uint8_t>& buffer = WriteBuffer();
    // Every page the data touches is programmed from the buffer, which is then erased again.
    const auto size = static_cast<std::uint32_t>(FFlash.size());
    const std::uint32_t last = length == 0 ? address : address + length - 1;
    for (std::uint32_t pageBase = address / pageSize * pageSize; pageBase <= last && pageBase < size;
         pageBase += pageSize) {
        const std::uint32_t pageLength = std::min<std::uint32_t>(pageSize, size - pageBase);
        std::copy_n(buffer.begin() + pageBase, pageLength, FFlash.begin() + pageBase);
        std::fill_n(buffer.begin() + pageBase, pageLength, std::uint8_t{0xFF});
    }
    std::fill_n(FWritten.begin() + address, length, true);
    return true;
}

bool TFlashModel::Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    if (!Fits(address, length))
        return false;
    std::copy_n(data, length, FFlash.begin() + address);
    std::fill_n(FWritten.begin() + address, length, true);
    return true;
}

bool TFlashModel::Read(std::uint32_t address, std::uint8_t* data, std::uint32_t length) const
{
    if (!Fits(address, length))
        return false;
    std::copy_n(FFlash.begin() + address, length, data);
    return true;
}

std::size_t TFlashModel::WrittenCount() const
{
    return static_cast<std::size_t>(std::count(FWritten.begin(), FWritten.end(), true));
}

void TFlashModel::SaveTo(const std::string& path) const
{
    const std::string partial = path + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(FFlash.data()), static_cast<std::streamsize>(FFlash.size()));
        if (!file)
            throw EStreamError("cannot write flash file \"" + partial + "\"");
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        throw EStreamError("cannot rename flash file to \"" + path + "\"");
    }
}

} // namespace devsim
