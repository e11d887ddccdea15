#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// The device's flash, which starts erased (0xFF), and the RAM write buffer of OstremA's
// commands.
//
// OstremA's flash is programmed a whole page at a time: programming erases the page and writes
// the buffer's copy of it, after which the buffer holds erased bytes again. Preparing a page
// first loads its current contents into the buffer, so a partial write keeps the rest of the
// page; without it the rest of the page ends up erased. OstremB's format keeps a page buffer of
// its own and programs bytes directly (Write). Deliberately simple otherwise (no flash that can
// only clear bits). Each programmed data byte is marked as written, so a test can tell
// "programmed with 0xFF" from "never touched" and compare the flash with an image.
class TFlashModel {
public:
    // OstremA's 16-bit addresses reach 64 KiB; OstremB's 24-bit ones 16 MiB.
    static constexpr std::size_t DefaultSize = 0x10000;
    static constexpr std::size_t MaxSize = 0x1000000;

    explicit TFlashModel(std::size_t size = DefaultSize);

    std::size_t Size() const { return FFlash.size(); }

    // Each returns false, changing nothing, when the range does not lie inside the flash.
    bool PreparePage(std::uint32_t pageBase, std::uint32_t pageSize);
    bool FillWriteBuffer(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
    // Programs every page that address..address+length touches (the page of address when empty).
    bool Program(std::uint32_t address, std::uint32_t length, std::uint32_t pageSize);
    // Programs length bytes at address from data.
    bool Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
    // Reads length bytes at address into data.
    bool Read(std::uint32_t address, std::uint8_t* data, std::uint32_t length) const;

    void SetReadProtection() { FReadProtected = true; }
    bool ReadProtected() const { return FReadProtected; }

    const std::vector<std::uint8_t>& Contents() const { return FFlash; }
    bool IsWritten(std::uint32_t address) const { return address < FFlash.size() && FWritten[address]; }
    std::size_t WrittenCount() const;

    // Writes the flash bytes so that a reader never sees a half-written file.
    void SaveTo(const std::string& path) const;

private:
    bool Fits(std::uint32_t address, std::uint32_t length) const;
    // The write buffer, made erased on first use.
    std::vector<std::uint8_t>& WriteBuffer();

    std::vector<std::uint8_t> FFlash;
    // Only OstremA's commands use it; WriteBuffer() makes it.
    std::vector<std::uint8_t> FWriteBuffer;
    std::vector<bool> FWritten;
    bool FReadProtected = false;
};

} // namespace devsim
