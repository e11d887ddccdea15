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
//
// Both records have the same frame: body byte 4 the command, then its address and a 16-bit
// length (big-endian), for the write command that many data bytes, then one zero byte and the
// format's padding. They differ in the address's width, their commands and their padding.
class TStreamFormat {
public:
    // The commands that both records have.
    static constexpr int PreparePageCommand = 2;
    static constexpr int WriteDataCommand = 3;
    static constexpr int ProgramCommand = 4;
    static constexpr int FinishCommand = 7;

    virtual ~TStreamFormat() = default;

    // body is the plain body, signature included; nullopt when the record is malformed.
    std::optional<TCommandRecord> Decode(const std::vector<std::uint8_t>& body) const;

    // The finishing command completes the stream; any other is the format's to carry out.
    TApplyResult Apply(const TCommandRecord& record, TFlashModel& flash, int pageSize);

    // The flash when no size is given: all that the record's address field reaches.
    virtual std::size_t DefaultFlashSize() const = 0;

protected:
    explicit TStreamFormat(std::size_t addressBytes);

private:
    virtual bool IsCommand(int command) const = 0;
    // Whether the body from the record's zero byte on (there is at least that byte) ends as the
    // format ends it.
    virtual bool IsSoundEnd(const std::vector<std::uint8_t>& body, std::size_t zeroAt) const = 0;
    // Carries out any command but the finishing one; the failure answer, none when it went well.
    virtual std::optional<std::uint8_t> Execute(const TCommandRecord& record, TFlashModel& flash, int pageSize) = 0;

    std::size_t FAddressBytes;
};

// "a" for OstremA's records, "b" for OstremB's; nullptr for a name that no format has.
std::unique_ptr<TStreamFormat> MakeStreamFormat(const std::string& name);

} // namespace devsim
