#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/FlashModel.h"

namespace devsim {

// The bootloader's failure answers; any other byte acknowledges a packet.
constexpr std::uint8_t AnswerCrcError = 0x22;
constexpr std::uint8_t AnswerFormatError = 0x33;
constexpr std::uint8_t AnswerFlashError = 0x44;
constexpr std::uint8_t AnswerInvalidArea = 0x55;

// One command record as a format decodes it.
struct TCommandRecord {
    int Command = 0;
    std::uint32_t Address = 0;
    std::uint32_t Length = 0;
    std::vector<std::uint8_t> Data;
};

struct TApplyResult {
    std::optional<std::uint8_t> Error;
    // The stream is complete (its finishing command arrived).
    bool Finished = false;
};

// The part of a packet body that differs between the loaders: the command record after the four
// signature bytes, and what its commands do to the device (a format may keep device RAM of its
// own, such as a page buffer).
class TStreamFormat {
public:
    virtual ~TStreamFormat() = default;

    // body is the plain body, signature included; nullopt when the record is malformed.
    virtual std::optional<TCommandRecord> Decode(const std::vector<std::uint8_t>& body) const = 0;

    virtual TApplyResult Apply(const TCommandRecord& record, TFlashModel& flash, int pageSize) = 0;

    // The flash when no size is given: all that the record's address field reaches.
    virtual std::size_t DefaultFlashSize() const = 0;
};

// "a" for OstremA's records, "b" for OstremB's; nullptr for a name that no format has.
std::unique_ptr<TStreamFormat> MakeStreamFormat(const std::string& name);

} // namespace devsim
