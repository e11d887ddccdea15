#include "loader-b/core/HexImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "rtl/Checked.h"
#include "rtl/SysUtils.h"

namespace {

constexpr int64_t InitialImageSize = 0x20000;

enum : uint8_t {
    RecordData = 0,
    RecordEnd = 1,
    RecordExtendedSegment = 2,
    RecordExtendedLinear = 4,
    RecordLastType = 5,
};

std::string HexAddress(uint64_t address)
{
    char text[24];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(address));
    return text;
}

// Entry (first << 8 | second): the byte two characters spell, or -1 when either is no hex
// digit. One lookup a byte keeps the reading of a large file short.
class THexPairs {
public:
    THexPairs()
    {
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second) {
                const int high = HexDigit(static_cast<char>(first)), low = HexDigit(static_cast<char>(second));
                FValues[first << 8 | second] = static_cast<int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
            }
    }

    int16_t operator()(const char* pair) const
    {
        return FValues[static_cast<uint8_t>(pair[0]) << 8 | static_cast<uint8_t>(pair[1])];
    }

private:
    int16_t FValues[0x10000];
};

// Made on first use, so that no other start-up code can find it empty.
const THexPairs& HexPairs()
{
    static const THexPairs pairs;
    return pairs;
}

// A record's few bytes, eight at a time: an inline copy of an unknown short length costs more
// than the copying itself.
inline void CopyShort(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        std::memcpy(to + i, from + i, 8);
    for (; i < count; ++i)
        to[i] = from[i];
}

// The image, byte A at offset A - origin while it is read, 0xFF where no record gave a byte.
// The origin lies at or below the lowest address: a record below it moves what is there up by
// at least as much as is there, so that records in descending order cost linear time; Settle
// moves the image down to the lowest address once at the end.
class TImageBuilder {
public:
    TImageBuilder(TMemoryStream& image, uint32_t& lowest, uint32_t& highest)
        : FImage(image)
        , FLowest(lowest)
        , FHighest(highest)
    {
        FImage.Clear();
        Grow(InitialImageSize);
    }

    void Place(uint32_t address, const uint8_t* data, uint32_t count)
    {
        if (FLowest == NoLowestAddress) {
            FOrigin = address;
        } else if (address < FOrigin) {
            const uint32_t shift =
                std::max(FOrigin - address, static_cast<uint32_t>(std::min<int64_t>(FUsed, FOrigin)));
            if (FUsed > 0) {
                Grow(FUsed + shift);
                uint8_t* memory = FImage.Memory();
                std::memmove(memory + shift, memory, static_cast<size_t>(FUsed));
                // The room it leaves is erased flash.
                std::memset(memory, 0xFF, std::min<size_t>(shift, static_cast<size_t>(FUsed)));
                FUsed += shift;
            }
            FOrigin -= shift;
        }
        FLowest = std::min(FLowest, address);
        if (count > 0) {
            const int64_t offset = int64_t{address} - FOrigin;
            Grow(offset + count);
            // A later record for the same address wins.
            CopyShort(FImage.Memory() + offset, data, count);
            FUsed = std::max(FUsed, offset + count);
            FHighest = std::max(FHighest, address + count - 1);
        } else if (address > 0) {
            // An empty record still takes part in the range.
            FHighest = std::max(FHighest, address - 1);
        }
    }

    // Byte A at offset A - lowest, also after a refused line.
    void Settle()
    {
        if (FLowest == NoLowestAddress || FLowest == FOrigin)
            return;
        const uint32_t shift = FLowest - FOrigin;
        if (FUsed > shift) {
            uint8_t* memory = FImage.Memory();
            std::memmove(memory, memory + shift, static_cast<size_t>(FUsed - shift));
            std::memset(memory + (FUsed - shift), 0xFF, shift);
        }
        FUsed = std::max<int64_t>(FUsed - shift, 0);
        FOrigin = FLowest;
    }

    void Finish()
    {
        Settle();
        if (FLowest > FHighest) {
            FImage.SetSize(1);
            return;
        }
        const int64_t size = int64_t{FHighest} - FLowest + 1;
        Grow(size);
        FImage.SetSize(size);
    }

private:
    // Doubles the image until it holds size bytes, the new bytes erased.
    void Grow(int64_t size)
    {
        const int64_t old = FImage.Size();
        if (size <= old)
            return;
        int64_t grown = std::max<int64_t>(old, 1);
        while (grown < size)
            grown = rtl::CheckedResult(grown * 2);
        // Past its first size, room for the largest image a command can address: growing then
        // never moves the bytes again, and pages nobody writes are never touched.
        if (old >= InitialImageSize && !FReserved) {
            FImage.Reserve(int64_t{MaxImageAddress} + 1);
            FReserved = true;
        }
        FImage.SetSize(grown);
        std::memset(FImage.Memory() + old, 0xFF, static_cast<size_t>(grown - old));
    }

    TMemoryStream& FImage;
    uint32_t& FLowest;
    uint32_t& FHighest;
    uint32_t FOrigin = 0;
    // Offset past the last byte a record gave.
    int64_t FUsed = 0;
    bool FReserved = false;
};

// The bytes of a line that a record can use: the head, the largest count's data and the
// checksum. Those after them are only added up, so a huge line needs no buffer of its size.
constexpr size_t UsableLineBytes = 4 + 255 + 1;

std::string Hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

bool Printable(char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F; }

// A character as a message names it: itself when printable, else its code.
std::string Describe(char c)
{
    return Printable(c) ? std::string("'") + c + "'" : "the byte 0x" + Hex2(static_cast<unsigned char>(c));
}

// Text for a message box: a control character or a byte outside ASCII shown as its code.
std::string Shown(std::string_view text)
{
    std::string shown;
    for (const char c : text)
        shown += Printable(c) || c == ' ' ? std::string(1, c) : "\\x" + Hex2(static_cast<unsigned char>(c));
    return shown;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Where a refusal happened: numbered from 1, as an editor shows the lines.
class TLinePlace {
public:
    explicit TLinePlace(const std::string& fileName)
        : FImage(fileName.empty() ? "the image" : "the image file \"" + fileName + "\"")
    {}

    void NextLine() { ++FLine; }

    // The text of the check that failed first, then the line and what is wrong with it.
    template <class E = Exception>
    [[noreturn]] void Refuse(const std::string& original, const std::string& what) const
    {
        const std::string separator = original.empty() ? "" : original.back() == '!' ? " " : ". ";
        throw E(original + separator + "Line " + IntToStr(FLine) + " of " + FImage + ": " + what);
    }

private:
    std::string FImage;
    int64_t FLine = 0;
};

const std::string RangeCheckText = ERangeError().Message();

// Reads every line that nextLine(line) gives into builder; raises at the first line it
// refuses, and after the last when no end record came.
template <class NextLine>
void ReadHexLines(NextLine&& nextLine, const std::string& fileName, TImageBuilder& builder)
{
    const THexPairs& hexPair = HexPairs();
    TLinePlace place(fileName);
    uint8_t bytes[UsableLineBytes];
    uint32_t base = 0;
    bool ended = false;
    std::string_view line;
    while (nextLine(line)) {
        place.NextLine();
        // The first character is dropped unseen, a last unpaired one ignored.
        const size_t pairs = line.empty() ? 0 : (line.size() - 1) / 2;
        const char* text = line.data() + 1;
        const size_t kept = std::min(pairs, UsableLineBytes);
        unsigned sum = 0;
        int invalid = 0;
        for (size_t k = 0; k < kept; ++k) {
            const int value = hexPair(text + 2 * k);
            invalid |= value;
            bytes[k] = static_cast<uint8_t>(value);
            sum += static_cast<unsigned>(value);
        }
        for (size_t k = kept; k < pairs; ++k) {
            const int value = hexPair(text + 2 * k);
            invalid |= value;
            sum += static_cast<unsigned>(value);
        }
        // OstremB takes no blank line, unlike OstremA: the message says so rather than name a
        // character.
        const auto unlessBlank = [&](const std::string& what) {
            return IsBlank(line) ? "the line is blank; every line of an image must be a record" : what;
        };
        // The first pair that is no hex number, as the conversion names it.
        if (invalid < 0)
            for (size_t k = 0;; ++k)
                if (hexPair(text + 2 * k) < 0) {
                    const std::string pair(text + 2 * k, 2);
                    const size_t column = 2 + 2 * k + (HexDigit(pair[0]) < 0 ? 0 : 1);
                    place.Refuse<EConvertError>(EConvertError::InvalidInteger("$" + Shown(pair)).Message(),
                                                unlessBlank(Describe(line[column - 1]) + " in column " +
                                                            IntToStr(static_cast<int64_t>(column)) +
                                                            " is not a hexadecimal digit"));
                }
        if ((sum & 0xFFu) != 0)
            place.Refuse("Wrong checksum!", "the bytes add up to 0x" + Hex2(sum) + ", not 0");
        if (pairs < 4)
            place.Refuse(RangeCheckText, unlessBlank("the line ends before its checksum"));
        const uint8_t count = bytes[0];
        const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
        const uint8_t type = bytes[3];
        if (type > RecordLastType)
            place.Refuse("Wrong dtype!", "type " + Hex2(type) + " is not an Intel HEX record type (00 to 05)");

        if (type == RecordEnd) {
            ended = true;
        } else if (type == RecordExtendedSegment || type == RecordExtendedLinear) {
            if (pairs < 6)
                place.Refuse(RangeCheckText,
                             "an extended address record holds 2 data bytes, this one " +
                                 IntToStr(static_cast<int64_t>(std::max<size_t>(pairs, 5) - 5)));
            const uint32_t value = static_cast<uint32_t>(bytes[4] << 8 | bytes[5]);
            base = type == RecordExtendedSegment ? value * 16 : value * 65536;
        } else if (type == RecordData) {
            if (pairs < 5)
                place.Refuse(RangeCheckText, "the line ends before its checksum");
            const size_t given = pairs - 5;
            // Taking the count unchecked would read past the line.
            if (count > given)
                place.Refuse("",
                             "data record with count " + IntToStr(count) + " holds only " +
                                 IntToStr(static_cast<int64_t>(given)) + " data bytes");
            const int64_t address = int64_t{offset} + base;
            const int64_t last = count == 0 ? address : address + count - 1;
            // Checked before the image grows, so a far address allocates nothing.
            if (last > int64_t{MaxImageAddress})
                place.Refuse(address > std::numeric_limits<int32_t>::max() ? RangeCheckText : "",
                             "data at " + HexAddress(static_cast<uint64_t>(last)) + " lies above " +
                                 HexAddress(MaxImageAddress) + ", the highest address a command can carry");
            builder.Place(static_cast<uint32_t>(address), bytes + 4, count);
        }
    }
    // A download cut off at a line boundary leaves every line whole.
    if (!ended)
        throw Exception((fileName.empty() ? std::string("The image") : "The image file \"" + fileName + "\"") +
                        " ends without an end record (type 01); the file may be cut off");
}

// Lowest and highest address as a file without data leaves them, then the image from the lines;
// the bytes lie at their offsets also after a refused line.
template <class NextLine>
void LoadImage(NextLine&& nextLine, const std::string& fileName, TMemoryStream& image, uint32_t& lowest,
               uint32_t& highest)
{
    lowest = NoLowestAddress;
    highest = 0;
    TImageBuilder builder(image, lowest, highest);
    try {
        ReadHexLines(nextLine, fileName, builder);
    } catch (...) {
        builder.Settle();
        throw;
    }
    builder.Finish();
}

} // namespace

void ReadHexImage(const TStringList& lines, const std::string& fileName, TMemoryStream& image, uint32_t& lowest,
                  uint32_t& highest)
{
    int32_t next = 0;
    LoadImage(
        [&](std::string_view& line) {
            if (next == lines.Count())
                return false;
            line = lines[next++];
            return true;
        },
        fileName, image, lowest, highest);
}

void ReadHexImage(TFileLineReader& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest)
{
    LoadImage([&](std::string_view& line) { return lines.ReadLine(line); }, lines.FileName(), image, lowest, highest);
}
