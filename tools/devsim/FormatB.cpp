#include "tools/devsim/FormatB.h"

#include <algorithm>

namespace devsim {

namespace {
constexpr std::size_t BlockSize = 16;
} // namespace

TFormatB::TFormatB() : TStreamFormat(3) {}

bool TFormatB::IsCommand(int command) const
{
    return command == PreparePageCommand || command == WriteDataCommand || command == ProgramCommand ||
        command == SetReadProtectionCommand || command == FinishCommand;
}

// The zero byte and the padding: zeros, never a whole block of them. Bytes left over from an
// earlier packet would show here.
bool TFormatB::IsSoundEnd(const std::vector<std::uint8_t>& body, std::size_t zeroAt) const
{
    return body.size() - zeroAt <= BlockSize &&
        std::all_of(body.begin() + static_cast<long>(zeroAt), body.end(), [](std::uint8_t b) { return b == 0; });
}

std::optional<std::uint8_t> TFormatB::Execute(const TCommandRecord& record, TFlashModel& flash, int pageSize)
{
    if (FPageBuffer.empty())
        FPageBuffer.assign(static_cast<std::size_t>(pageSize), 0xFF);
    const std::size_t buffered = FPageBuffer.size();
    switch (record.Command) {
    case PreparePageCommand: {
        std::vector<std::uint8_t> page(record.Length);
        if (record.Length == 0 || !flash.Read(record.Address, page.data(), record.Length))
            return AnswerInvalidArea;
        FPageBuffer = std::move(page);
        break;
    }
    case WriteDataCommand:
        if (record.Address > buffered || record.Data.size() > buffered - record.Address)
            return AnswerInvalidArea;
        std::copy(record.Data.begin(), record.Data.end(), FPageBuffer.begin() + record.Address);
        break;
    case ProgramCommand: {
        const std::size_t offset = record.Address % buffered;
        if (record.Length > buffered - offset ||
            !flash.Write(record.Address, FPageBuffer.data() + offset, record.Length))
            return AnswerInvalidArea;
        std::fill(FPageBuffer.begin(), FPageBuffer.end(), std::uint8_t{0xFF});
        break;
    }
    case SetReadProtectionCommand:
        if (record.Address != ReadProtectionAddress || record.Length != 0)
            return AnswerFormatError;
        flash.SetReadProtection();
        break;
    default: break;
    }
    return std::nullopt;
}

} // namespace devsim
