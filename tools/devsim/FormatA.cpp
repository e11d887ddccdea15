#include "tools/devsim/FormatA.h"

namespace devsim {

namespace {
constexpr std::size_t CommandAt = 4;
constexpr std::size_t AddressAt = 5;
constexpr std::size_t LengthAt = 7;
constexpr std::size_t DataAt = 9;

std::uint32_t BigEndian16(const std::vector<std::uint8_t>& body, std::size_t at)
{
    return static_cast<std::uint32_t>(body[at] << 8 | body[at + 1]);
}

bool IsKnown(int command)
{
    return command == TFormatA::PreparePageCommand || command == TFormatA::WriteDataCommand ||
        command == TFormatA::ProgramCommand || command == TFormatA::EndOfImageCommand ||
        command == TFormatA::FinishCommand;
}
} // namespace

std::optional<TCommandRecord> TFormatA::Decode(const std::vector<std::uint8_t>& body) const
{
    if (body.size() < DataAt + 1)
        return std::nullopt;
    TCommandRecord record;
    record.Command = body[CommandAt];
    record.Address = BigEndian16(body, AddressAt);
    record.Length = BigEndian16(body, LengthAt);
    if (!IsKnown(record.Command))
        return std::nullopt;
    // Only command 3 carries its bytes; the others just name the length of the caller's array.
    const std::size_t payload = record.Command == WriteDataCommand ? record.Length : 0;
    const std::size_t zeroAt = DataAt + payload;
    if (zeroAt >= body.size() || body[zeroAt] != 0)
        return std::nullopt;
    record.Data.assign(body.begin() + DataAt, body.begin() + static_cast<long>(zeroAt));
    return record;
}

TApplyResult TFormatA::Apply(const TCommandRecord& record, TFlashModel& flash, int pageSize)
{
    TApplyResult result;
    bool inRange = true;
    switch (record.Command) {
    case PreparePageCommand: {
        const auto page = static_cast<std::uint32_t>(pageSize);
        inRange = flash.PreparePage(record.Address / page * page, page);
        break;
    }
    case WriteDataCommand:
        inRange =
            flash.FillWriteBuffer(record.Address, record.Data.data(), static_cast<std::uint32_t>(record.Data.size()));
        break;
    case ProgramCommand:
        inRange = flash.Program(record.Address, record.Length, static_cast<std::uint32_t>(pageSize));
        break;
    case FinishCommand: result.Finished = true; break;
    default: break;
    }
    if (!inRange)
        result.Error = AnswerInvalidArea;
    return result;
}

} // namespace devsim
