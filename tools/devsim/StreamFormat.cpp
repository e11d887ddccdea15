#include "tools/devsim/StreamFormat.h"

#include "tools/devsim/FormatA.h"
#include "tools/devsim/FormatB.h"

namespace devsim {

namespace {

constexpr std::size_t CommandAt = 4;
constexpr std::size_t AddressAt = 5;
constexpr std::size_t LengthBytes = 2;

std::uint32_t BigEndian(const std::vector<std::uint8_t>& body, std::size_t at, std::size_t bytes)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < bytes; ++k)
        value = value << 8 | body[at + k];
    return value;
}

} // namespace

TStreamFormat::TStreamFormat(std::size_t addressBytes) : FAddressBytes(addressBytes) {}

std::optional<TCommandRecord> TStreamFormat::Decode(const std::vector<std::uint8_t>& body) const
{
    const std::size_t lengthAt = AddressAt + FAddressBytes;
    const std::size_t dataAt = lengthAt + LengthBytes;
    if (body.size() < dataAt + 1)
        return std::nullopt;
    TCommandRecord record;
    record.Command = body[CommandAt];
    record.Address = BigEndian(body, AddressAt, FAddressBytes);
    record.Length = BigEndian(body, lengthAt, LengthBytes);
    if (!IsCommand(record.Command))
        return std::nullopt;
    // Only the write command carries the bytes its length counts.
    const std::size_t zeroAt = dataAt + (record.Command == WriteDataCommand ? record.Length : 0);
    if (zeroAt >= body.size() || !IsSoundEnd(body, zeroAt))
        return std::nullopt;
    record.Data.assign(body.begin() + static_cast<long>(dataAt), body.begin() + static_cast<long>(zeroAt));
    return record;
}

TApplyResult TStreamFormat::Apply(const TCommandRecord& record, TFlashModel& flash, int pageSize)
{
    TApplyResult result;
    if (record.Command == FinishCommand)
        result.Finished = true;
    else
        result.Error = Execute(record, flash, pageSize);
    return result;
}

std::unique_ptr<TStreamFormat> MakeStreamFormat(const std::string& name)
{
    if (name == "a")
        return std::make_unique<TFormatA>();
    if (name == "b")
        return std::make_unique<TFormatB>();
    return nullptr;
}

} // namespace devsim
