#include "tools/devsim/FormatB.h"

#include <algorithm>

namespace devsim {

namespace {
constexpr std::size_t CommandAt = 4;
constexpr std::size_t AddressAt = 5;
constexpr std::size_t CountAt = 8;
constexpr std::size_t DataAt = 10;
constexpr std::size_t BlockSize = 16;

bool IsKnown(int command)
{
    return command == TFormatB::PreparePageCommand || command == TFormatB::WriteDataCommand ||
        command == TFormatB::ProgramCommand || command == TFormatB::SetReadProtectionCommand ||
        command == TFormatB::FinishCommand;
}
} // namespace

std::optional<TCommandRecord> TFormatB::Decode(const std::vector<std::uint8_t>& body) const
{
    if (body.size() < DataAt + 1)
        return std::nullopt;
    TCommandRecord record;
    record.Command = body[CommandAt];
    record.Address = static_cast<std::uint32_t>(body[AddressAt] << 16 | body[AddressAt + 1] << 8 | body[AddressAt + 2]);
    record.Length = static_cast<std::uint32_t>(body[CountAt] << 8 | body[CountAt + 1]);
    if (!IsKnown(record.Command))
        return std::nullopt;
    const std::size_t payload = record.Command == WriteDataCommand ? record.Length : 0;
    const std::size_t zeroAt = DataAt + payload;
    if (zeroAt >= body.size())
        return std::nullopt;
    // The zero byte and the padding: zeros, never a whole block of them. Bytes left over from an
    // earlier packet would show here.
    const auto tail = body.begin() + static_cast<long>(zeroAt);
    if (body.size() - zeroAt > BlockSize || std::any_of(tail, body.end(), [](std::uint8_t b) { return b != 0; })) {
        return std::nullopt;
    }
    record.Data.assign(body.begin() + DataAt, tail);
    return record;
}

TApplyResult TFormatB::Apply(const TCommandRecord& record, TFlashModel& flash, int pageSize)
{
    TApplyResult result;
    if (FPageBuffer.empty())
        FPageBuffer.assign(static_cast<std::size_t>(pageSize), 0xFF);
    const std::size_t buffered = FPageBuffer.size();
    bool inRange = true;
    switch (record.Command) {
    case PreparePageCommand: {
        std::vector<std::uint8_t> page(record.Length);
        inRange = record.Length > 0 && flash.Read(record.Address, page.data(), record.Length);
        if (inRange)
            FPageBuffer = std::move(page);
        break;
    }
    case WriteDataCommand:
        inRange = record.Address <= buffered && record.Data.size() <= buffered - record.Address;
        if (inRange)
            std::copy(record.Data.begin(), record.Data.end(), FPageBuffer.begin() + record.Address);
        break;
    case ProgramCommand: {
        const std::size_t offset = record.Address % buffered;
        inRange = record.Length <= buffered - offset &&
            flash.Write(record.Address, FPageBuffer.data() + offset, record.Length);
        if (inRange)
            std::fill(FPageBuffer.begin(), FPageBuffer.end(), std::uint8_t{0xFF});
        break;
    }
    case SetReadProtectionCommand:
        if (record.Address != ReadProtectionAddress || record.Length != 0)
            result.Error = AnswerFormatError;
        else
            flash.SetReadProtection();
        break;
    case FinishCommand: result.Finished = true; break;
    default: break;
    }
    if (!inRange)
        result.Error = AnswerInvalidArea;
    return result;
}

} // namespace devsim
