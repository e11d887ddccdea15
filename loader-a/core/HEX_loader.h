#pragma once
// OstremA's firmware image reader: Intel HEX or Motorola S-record lines, handed out as
// blocks of bytes that are contiguous in the device's address space, in file order.
//
// A line is either a record, which must decode whole, or a line that carries nothing and is
// passed over: a blank line, a line too short to be a record, or a line of plain text (a
// header some tools write). A record whose hex digits, count byte or checksum do not hold
// raises an Exception naming its line, so that no image is ever built around a hole. So do
// lines that run out before the end record (Intel type 01; S9, or S7 or S8 as the last
// record): the file was cut off.

#include <cstdint>
#include <string>
#include <string_view>

#include "loader-a/core/LoaderTypes.h"
#include "rtl/Classes.h"

class THEXfile {
public:
    static constexpr uint8_t FormatIntelHex = 0;
    static constexpr uint8_t FormatSRecord = 1;

    THEXfile() = default;

    // Loads the image and starts reading at its first line. The format follows the
    // extension (".HEX" or ".S19", any case); any other raises "Invalid file extension!"
    // after the lines were loaded and the state reset.
    void Open(const std::string& fileName);
    // The same over text already in memory, with the format given.
    void OpenText(const std::string& text, uint8_t format);

    // Where the next block begins, or (first call, image without data) the end.
    void GetAddress(int32_t& address, bool& end);
    // Up to count contiguous bytes at the reported address; returns how many. end is true
    // when the block stopped at the end of the image.
    int32_t ReadBlock(int32_t count, Tarb& data, int32_t& address, bool& end);

    uint8_t Format() const { return FFormat; }

private:
    void ResetState();
    // Decodes the current line without moving FLineIndex; length 0 for lines without data.
    void ParseLine(Tarb& data, int32_t& address, int32_t& length, bool& end);
    void ParseIntelHexLine(std::string_view line, Tarb& data, int32_t& address, bool& end);
    void ParseSRecordLine(std::string_view line, Tarb& data, int32_t& address, bool& end);
    // Raises at the first character of count pairs from line[start] on that is no hex digit.
    void CheckHexPairs(std::string_view line, size_t start, size_t count) const;
    // The count byte, the pair at line[start], against what the line holds.
    void CheckCount(std::string_view line, size_t start, size_t counted, const char* what) const;
    // The sum of all the record's bytes.
    void CheckSum(const Tarb& bytes, unsigned sum) const;
    // "image file "NAME"", or "image" for text opened in memory.
    std::string ImageName() const;
    // Raises the error of a damaged record on the current line.
    [[noreturn]] void Fail(const std::string& what) const;
    // Past the last line: the end of an S-record file closed by S7 or S8, else a cut-off file.
    void EndOfLines(bool& end) const;
    // Stops on the first data record or the end, leaving it as the current line.
    void ReadAhead(Tarb& data, int32_t& address, int32_t& length, bool& end);
    // Copies pending bytes into data from position delivered; returns the new position.
    int32_t TakePending(Tarb& data, int32_t delivered, int32_t count);

    TStringList FLines;
    // As given to Open, for the messages; empty for text opened in memory.
    std::string FFileName;
    uint8_t FFormat = FormatIntelHex;
    int32_t FLineIndex = 0;
    Tarb FPending;
    int32_t FPendingLen = 0;
    int32_t FAddress = 0;
    int32_t FBaseAddress = 0;
    // False until the first GetAddress after opening.
    bool FStarted = false;
    // The last S-record read was S7 or S8, which may close a file.
    bool FClosedByStartAddress = false;
};
