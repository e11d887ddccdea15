#pragma once

#include <vector>

#include "tools/devsim/StreamFormat.h"

namespace devsim {

// OstremB's record: body byte 4 command, 5-7 address (24 bits) and 8-9 count (big-endian), for
// command 3 the count bytes of data from byte 10 on, then one zero byte; zero padding (fewer
// than 16 bytes, only in encrypted bodies) to the end of the body.
//
// The device keeps one page buffer in RAM. Command 2 loads the page at the address, count bytes
// long, into it; command 3 writes its data into it at the offset given as its address; command 4
// programs count bytes into the flash at its address from the buffer's offset address mod the
// buffer's size, then erases the buffer. Before the first command 2 (with erase before
// programming there is none) the buffer is erased and as large as the configuration's page.
class TFormatB : public TStreamFormat {
public:
    static constexpr int SetReadProtectionCommand = 6;
    static constexpr std::uint32_t ReadProtectionAddress = 0xFF0000;

    TFormatB();

    std::size_t DefaultFlashSize() const override { return TFlashModel::MaxSize; }

private:
    bool IsCommand(int command) const override;
    bool IsSoundEnd(const std::vector<std::uint8_t>& body, std::size_t zeroAt) const override;
    std::optional<std::uint8_t> Execute(const TCommandRecord& record, TFlashModel& flash, int pageSize) override;

    std::vector<std::uint8_t> FPageBuffer;
};

} // namespace devsim
