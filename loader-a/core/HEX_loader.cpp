#include "loader-a/core/HEX_loader.h"

#include <algorithm>
#include <cstdio>

#include "rtl/Checked.h"
#include "rtl/SysUtils.h"

namespace {

// The shortest lines that can be records: an Intel line needs its start code and the four
// head bytes (count, address, type); an S-record "S", its type and four pairs.
constexpr size_t IntelHeadLength = 9;
constexpr size_t SRecordMinLength = 10;

bool AllHexDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

// Blanks and tabs that editors leave at the end of a line are no part of a record.
std::string_view TrimRight(std::string_view line)
{
    size_t size = line.size();
    while (size > 0 && (line[size - 1] == ' ' || line[size - 1] == '\t'))
        --size;
    return line.substr(0, size);
}

// Control characters (the tab aside) and bytes outside ASCII: no text line holds them, so a
// line with one is a damaged record, whatever else it looks like.
bool HoldsGarbage(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b >= 0x7F;
    });
}

// A text line is passed over; a record must decode. The Intel start code may be any
// character, so hex digits after it make a record too.
bool IsIntelRecord(std::string_view line)
{
    if (line.size() < IntelHeadLength)
        return false;
    return line[line.find_first_not_of(" \t")] == ':' || AllHexDigits(line.substr(1, 8)) || HoldsGarbage(line);
}

bool IsSRecord(std::string_view line)
{
    if (line.size() >= 2 && (line[0] == 'S' || line[0] == 's') && line[1] >= '0' && line[1] <= '9')
        return true;
    return line.size() >= SRecordMinLength && (AllHexDigits(line.substr(1)) || HoldsGarbage(line));
}

std::string Hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// A character as a message shows it: itself when printable, else its code.
std::string Describe(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F)
        return std::string("'") + c + "'";
    return "the byte 0x" + Hex2(b);
}

unsigned ByteSum(const Tarb& bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return sum & 0xFFu;
}

// Two hex digits, already checked, as the byte they spell.
unsigned PairValue(std::string_view line, size_t at)
{
    return static_cast<unsigned>(HexDigit(line[at]) * 16 + HexDigit(line[at + 1]));
}

// count pairs of hex digits, already checked, from line[start] on.
Tarb DecodePairs(std::string_view line, size_t start, size_t count)
{
    Tarb bytes(count);
    for (size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<uint8_t>(PairValue(line, start + 2 * k));
    return bytes;
}

// Big-endian bytes [first, first + size) as the 32-bit value they spell; 0x80000000 and up
// come out negative.
int32_t BigEndianAddress(const Tarb& bytes, size_t first, size_t size)
{
    uint32_t value = 0;
    for (size_t k = 0; k < size; ++k)
        value = (value << 8) | bytes[first + k];
    return static_cast<int32_t>(value);
}

} // namespace

void THEXfile::Open(const std::string& fileName)
{
    FLines.Clear();
    FLines.LoadFromFile(fileName);
    FFileName = fileName;
    ResetState();
    const std::string extension = UpperCase(ExtractFileExt(fileName));
    if (extension == ".HEX")
        FFormat = FormatIntelHex;
    else if (extension == ".S19")
        FFormat = FormatSRecord;
    else
        throw Exception("Invalid file extension!");
}

void THEXfile::OpenText(const std::string& text, uint8_t format)
{
    FLines.SetText(text);
    FFileName.clear();
    ResetState();
    FFormat = format;
}

void THEXfile::ResetState()
{
    FLineIndex = 0;
    FPending.clear();
    FPendingLen = 0;
    FAddress = 0;
    FBaseAddress = 0;
    FStarted = false;
    FClosedByStartAddress = false;
}

std::string THEXfile::ImageName() const { return FFileName.empty() ? "image" : "image file \"" + FFileName + "\""; }

void THEXfile::Fail(const std::string& what) const
{
    // Numbered from 1, as an editor shows the lines.
    throw Exception("Line " + IntToStr(int64_t{FLineIndex} + 1) + " of the " + ImageName() + ": " + what);
}

void THEXfile::EndOfLines(bool& end) const
{
    // An S-record file may close with S7 or S8 alone. Any other file whose lines run out
    // before its end record has lost its tail, and a stream of what is left would program
    // part of the firmware.
    if (FFormat == FormatSRecord && FClosedByStartAddress) {
        end = true;
        return;
    }
    const std::string missing =
        FFormat == FormatIntelHex ? "an end record (type 01)" : "a termination record (S7, S8 or S9)";
    throw Exception("The " + ImageName() + " ends without " + missing + "; the file may be cut off");
}

void THEXfile::CheckHexPairs(std::string_view line, size_t start, size_t count) const
{
    const std::string_view pairs = line.substr(start, 2 * count);
    const auto bad = std::find_if(pairs.begin(), pairs.end(), [](char c) { return HexDigit(c) < 0; });
    if (bad != pairs.end()) {
        const size_t column = start + static_cast<size_t>(bad - pairs.begin()) + 1;
        Fail(Describe(*bad) + " in column " + IntToStr(static_cast<int64_t>(column)) + " is not a hexadecimal digit");
    }
}

void THEXfile::CheckCount(std::string_view line, size_t start, size_t counted, const char* what) const
{
    const unsigned countByte = PairValue(line, start);
    if (countByte != counted)
        Fail("the count byte says " + IntToStr(countByte) + what + ", the line holds " +
             IntToStr(static_cast<int64_t>(counted)));
}

void THEXfile::CheckSum(const Tarb& bytes, unsigned sum) const
{
    if (ByteSum(bytes) != sum)
        Fail("wrong checksum (the bytes add up to 0x" + Hex2(ByteSum(bytes)) + ", not " +
             (sum ? "0x" + Hex2(sum) : "0") + ")");
}

void THEXfile::ParseLine(Tarb& data, int32_t& address, int32_t& length, bool& end)
{
    data.clear();
    length = 0;
    end = false;
    if (FLineIndex >= FLines.Count()) {
        EndOfLines(end);
        return;
    }
    const std::string_view line = TrimRight(FLines[FLineIndex]);
    if (FFormat == FormatIntelHex)
        ParseIntelHexLine(line, data, address, end);
    else
        ParseSRecordLine(line, data, address, end);
    length = static_cast<int32_t>(data.size());
}

void THEXfile::ParseIntelHexLine(std::string_view line, Tarb& data, int32_t& address, bool& end)
{
    if (!IsIntelRecord(line))
        return;
    // The start code is not checked; an odd last character is not read.
    const size_t n = (line.size() - 1) / 2;
    CheckHexPairs(line, 1, n);
    if (n < 5)
        Fail("the line ends before its checksum");
    // Between the four head bytes and the checksum. Checked before the bytes are decoded, so
    // that a huge line that is no record sizes nothing.
    const size_t held = n - 5;
    CheckCount(line, 1, held, " data bytes");
    const Tarb b = DecodePairs(line, 1, n);
    CheckSum(b, 0);
    address = static_cast<int32_t>(static_cast<uint32_t>(b[1] * 256 + b[2]) + static_cast<uint32_t>(FBaseAddress));
    switch (b[3]) {
    case 0: data.assign(b.begin() + 4, b.end() - 1); return;
    case 1: end = true; return;
    case 2:
    case 4:
        if (held < 2)
            Fail("an extended address record holds 2 data bytes, this one " + IntToStr(static_cast<int64_t>(held)));
        if (b[3] == 2)
            FBaseAddress = b[4] * 4096 + b[5] * 16;
        else
            FBaseAddress =
                static_cast<int32_t>((static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16));
        return;
    case 3:
    case 5:
        // Start addresses: nothing to program.
        return;
    default: Fail("type " + Hex2(b[3]) + " is not an Intel HEX record type (00 to 05)");
    }
}

void THEXfile::ParseSRecordLine(std::string_view line, Tarb& data, int32_t& address, bool& end)
{
    if (!IsSRecord(line))
        return;
    // Case matters only for the "S": the hex digits are read in either case.
    if (line[0] != 'S' && line[0] != 's')
        Fail("the line does not start with \"S\"");
    if (line.size() < SRecordMinLength)
        Fail("too short for an S-record (" + IntToStr(static_cast<int64_t>(line.size())) + " characters, at least " +
             IntToStr(SRecordMinLength) + ")");
    const char type = line[1];
    if (type < '0' || type > '9')
        Fail(Describe(type) + " in column 2 is not an S-record type (S0 to S9)");
    if (type == '4')
        Fail("record type S4 is reserved");
    const size_t n = (line.size() - 2) / 2;
    CheckHexPairs(line, 2, n);
    // Unlike Intel HEX, the count covers the address and the checksum as well as the data.
    const size_t follow = n - 1;
    CheckCount(line, 2, follow, " bytes follow it");
    const Tarb b = DecodePairs(line, 2, n);
    // The checksum byte is in the sum: the ones' complement makes it 0xFF.
    CheckSum(b, 0xFF);
    FClosedByStartAddress = type == '7' || type == '8';
    switch (type) {
    case '1':
    case '2':
    case '3': {
        const size_t addressSize = static_cast<size_t>(type - '0') + 1;
        if (follow < addressSize + 1)
            Fail(std::string("an S") + type + " record needs a count of at least " +
                 IntToStr(static_cast<int64_t>(addressSize) + 1) + ", the count byte says " + IntToStr(b[0]));
        address = BigEndianAddress(b, 1, addressSize);
        data.assign(b.begin() + static_cast<std::ptrdiff_t>(1 + addressSize), b.end() - 1);
        return;
    }
    case '9': end = true; return;
    default:
        // S0 header, S5 and S6 record counts, S7 and S8 start addresses: nothing to program,
        // and only S9 ends the reading.
        return;
    }
}

void THEXfile::ReadAhead(Tarb& data, int32_t& address, int32_t& length, bool& end)
{
    for (;;) {
        ParseLine(data, address, length, end);
        if (length > 0 || end)
            return;
        ++FLineIndex;
    }
}

void THEXfile::GetAddress(int32_t& address, bool& end)
{
    end = false;
    Tarb data;
    int32_t recordAddress = 0;
    int32_t length = 0;
    bool atEnd = false;
    if (!FStarted) {
        FStarted = true;
        ReadAhead(data, recordAddress, length, atEnd);
        // An image without data: the address argument stays as it was.
        if (atEnd) {
            end = true;
            return;
        }
        FAddress = recordAddress;
        address = FAddress;
        return;
    }
    if (FPendingLen == 0) {
        ReadAhead(data, recordAddress, length, atEnd);
        // On the end record the address after the last byte is reported; the next
        // ReadBlock meets the end at once.
        if (!atEnd)
            FAddress = recordAddress;
    }
    address = FAddress;
}

int32_t THEXfile::TakePending(Tarb& data, int32_t delivered, int32_t count)
{
    const int32_t taken = std::min(FPendingLen, count - delivered);
    data.insert(data.end(), FPending.begin(), FPending.begin() + taken);
    FAddress = rtl::Add(FAddress, taken);
    if (taken < FPendingLen) {
        FPending.erase(FPending.begin(), FPending.begin() + taken);
        FPendingLen -= taken;
    } else {
        FPending.clear();
        FPendingLen = 0;
    }
    return delivered + taken;
}

int32_t THEXfile::ReadBlock(int32_t count, Tarb& data, int32_t& address, bool& end)
{
    end = false;
    if (count < 0)
        throw ERangeError();
    // Grown as bytes arrive rather than sized to count up front: a huge page size must not
    // allocate a huge block the image cannot fill.
    data.clear();
    if (count == 0)
        return 0;
    address = FAddress;

    int32_t delivered = TakePending(data, 0, count);
    if (delivered == count)
        return count;

    Tarb record;
    int32_t recordAddress = 0;
    int32_t length = 0;
    bool atEnd = false;
    for (;;) {
        ParseLine(record, recordAddress, length, atEnd);
        ++FLineIndex;
        if (atEnd) {
            end = true;
            return delivered;
        }
        if (length == 0)
            continue;
        FPending.swap(record);
        FPendingLen = length;
        // The first record of a block needs no comparison: GetAddress stopped on it.
        if (delivered > 0 && recordAddress != FAddress) {
            FAddress = recordAddress;
            return delivered;
        }
        delivered = TakePending(data, delivered, count);
        if (delivered == count)
            return count;
    }
}
