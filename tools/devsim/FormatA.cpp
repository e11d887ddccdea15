#include "tools/devsim/FormatA.h"

namespace devsim {

namespace {
constexpr std::size_t kCommandAt = 4;
constexpr std::size_t kAddressAt = 5;
constexpr std::size_t kLengthAt = 7;
constexpr std::size_t kDataAt = 9;

std::uint32_t BigEndian16(const std::vector<std::uint8_t>& body, std::size_t at)
{
    return static_cast<std::uint32_t>(body[at] << 8 | body[at + 1]);
}

bool IsKnown(int command)
{
    return command == FormatA::kPreparePage || command == FormatA::kWriteData || command == FormatA::kProgram ||
        command == FormatA::kEndOfImage || command == FormatA::kFinish;
}
} // namespace

std::optional<CommandRecord> FormatA::Decode(const std::vector<std::uint8_t>& body) const
{
    if (body.size() < kDataAt + 1)
        return std::nullopt;
    CommandRecord record;
    record.command = body[kCommandAt];
    record.address = BigEndian16(body, kAddressAt);
    record.length = BigEndian16(body, kLengthAt);
    if (!IsKnown(record.command))
        return std::nullopt;
    // Only command 3 carries its bytes; the others just name the length of the caller's array.
    const std::size_t payload = record.command == kWriteData ? record.length : 0;
    const std::size_t zeroAt = kDataAt + payload;
    if (zeroAt >= body.size() || body[zeroAt] != 0)
        return std::nullopt;
    record.data.assign(body.begin() + kDataAt, body.begin() + static_cast<long>(zeroAt));
    return record;
}

ApplyResult FormatA::Apply(const CommandRecord& record, FlashModel& flash, int pageSize)
{
    ApplyResult result;
    bool inRange = true;
    switch (record.command) {
    case kPreparePage: {
        const auto page = static_cast<std::uint32_t>(pageSize);
        inRange = flash.PreparePage(record.address / page * page, page);
        break;
    }
    case kWriteData:
        inRange =
            flash.FillWriteBuffer(record.address, record.data.data(), static_cast<std::uint32_t>(record.data.size()));
        break;
    case kProgram: inRange = flash.Program(record.address, record.length, static_cast<std::uint32_t>(pageSize)); break;
    case kFinish: result.finished = true; break;
    default: break;
    }
    if (!inRange)
        result.error = kAnswerInvalidArea;
    return result;
}

} // namespace devsim
