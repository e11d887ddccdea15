#include "tools/devsim/FormatB.h"

#include <algorithm>

namespace devsim {

namespace {
constexpr std::size_t kCommandAt = 4;
constexpr std::size_t kAddressAt = 5;
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kDataAt = 10;
constexpr std::size_t kBlockSize = 16;

bool IsKnown(int command)
{
    return command == FormatB::kPreparePage || command == FormatB::kWriteData || command == FormatB::kProgram ||
        command == FormatB::kSetReadProtection || command == FormatB::kFinish;
}
} // namespace

std::optional<CommandRecord> FormatB::Decode(const std::vector<std::uint8_t>& body) const
{
    if (body.size() < kDataAt + 1)
        return std::nullopt;
    CommandRecord record;
    record.command = body[kCommandAt];
    record.address =
        static_cast<std::uint32_t>(body[kAddressAt] << 16 | body[kAddressAt + 1] << 8 | body[kAddressAt + 2]);
    record.length = static_cast<std::uint32_t>(body[kCountAt] << 8 | body[kCountAt + 1]);
    if (!IsKnown(record.command))
        return std::nullopt;
    const std::size_t payload = record.command == kWriteData ? record.length : 0;
    const std::size_t zeroAt = kDataAt + payload;
    if (zeroAt >= body.size())
        return std::nullopt;
    // The zero byte and the padding: zeros, never a whole block of them. Bytes left over from an
    // earlier packet would show here.
    const auto tail = body.begin() + static_cast<long>(zeroAt);
    if (body.size() - zeroAt > kBlockSize || std::any_of(tail, body.end(), [](std::uint8_t b) { return b != 0; })) {
        return std::nullopt;
    }
    record.data.assign(body.begin() + kDataAt, tail);
    return record;
}

ApplyResult FormatB::Apply(const CommandRecord& record, FlashModel& flash, int pageSize)
{
    ApplyResult result;
    if (pageBuffer_.empty())
        pageBuffer_.assign(static_cast<std::size_t>(pageSize), 0xFF);
    const std::size_t buffered = pageBuffer_.size();
    bool inRange = true;
    switch (record.command) {
    case kPreparePage: {
        std::vector<std::uint8_t> page(record.length);
        inRange = record.length > 0 && flash.Read(record.address, page.data(), record.length);
        if (inRange)
            pageBuffer_ = std::move(page);
        break;
    }
    case kWriteData:
        inRange = record.address <= buffered && record.data.size() <= buffered - record.address;
        if (inRange)
            std::copy(record.data.begin(), record.data.end(), pageBuffer_.begin() + record.address);
        break;
    case kProgram: {
        const std::size_t offset = record.address % buffered;
        inRange = record.length <= buffered - offset &&
            flash.Write(record.address, pageBuffer_.data() + offset, record.length);
        if (inRange)
            std::fill(pageBuffer_.begin(), pageBuffer_.end(), std::uint8_t{0xFF});
        break;
    }
    case kSetReadProtection:
        if (record.address != kReadProtectionAddress || record.length != 0)
            result.error = kAnswerFormatError;
        else
            flash.SetReadProtection();
        break;
    case kFinish: result.finished = true; break;
    default: break;
    }
    if (!inRange)
        result.error = kAnswerInvalidArea;
    return result;
}

} // namespace devsim
