#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/FlashModel.h"

namespace devsim {

// The bootloader's failure answers; any other byte acknowledges a packet.
constexpr std::uint8_t kAnswerCrcError = 0x22;
constexpr std::uint8_t kAnswerFormatError = 0x33;
constexpr std::uint8_t kAnswerFlashError = 0x44;
constexpr std::uint8_t kAnswerInvalidArea = 0x55;

// One command record as a format decodes it.
struct CommandRecord {
    int command = 0;
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> data;
};

struct ApplyResult {
    std::optional<std::uint8_t> error;
    // The stream is complete (its finishing command arrived).
    bool finished = false;
};

// The part of a packet body that differs between the loaders: the command record after the four
// signature bytes, and what its commands do to the device (a format may keep device RAM of its
// own, such as a page buffer).
class StreamFormat {
public:
    virtual ~StreamFormat() = default;

    // body is the plain body, signature included; nullopt when the record is malformed.
    virtual std::optional<CommandRecord> Decode(const std::vector<std::uint8_t>& body) const = 0;

    virtual ApplyResult Apply(const CommandRecord& record, FlashModel& flash, int pageSize) = 0;

    // The flash when no size is given: all that the record's address field reaches.
    virtual std::size_t DefaultFlashSize() const = 0;
};

// "a" for OstremA's records, "b" for OstremB's; nullptr for a name that no format has.
std::unique_ptr<StreamFormat> MakeStreamFormat(const std::string& name);

} // namespace devsim
