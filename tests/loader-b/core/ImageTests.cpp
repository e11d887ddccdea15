// OstremB's HEX image loader: a linear base and hex digits of either case, placement by
// address whatever the order, and one table of refused lines.

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "ImageText.h"
#include "loader-b/core/LoaderBCore.h"
#include "rtl/SysUtils.h"

using namespace coretest;
using testsupport::ToHex;

namespace {

struct Loaded {
    uint32_t lowest = 0;
    uint32_t highest = 0;
    Bytes image;
};

class ImageTest : public ::testing::Test {
protected:
    ImageTest() : core(aes) {}

    Loaded Load(const std::string& text)
    {
        TStringList lines;
        lines.SetText(text);
        Loaded result;
        core.LoadHexImage(lines, image, result.lowest, result.highest);
        result.image = image.Bytes();
        return result;
    }

    // The text of the exception and the addresses the lines before it left.
    std::string LoadError(const std::string& text, Loaded* before = nullptr)
    {
        TStringList lines;
        lines.SetText(text);
        Loaded result;
        std::string error = "no error";
        try {
            core.LoadHexImage(lines, image, result.lowest, result.highest);
        } catch (const Exception& e) {
            error = e.Message();
        }
        if (before != nullptr) {
            result.image = image.Bytes();
            *before = result;
        }
        return error;
    }

    TRijndael aes;
    TLoaderBCore core;
    TMemoryStream image;
};

// ":" and the bytes, then the checksum that makes them add up to 0.
std::string RawLine(const std::string& hexBytes)
{
    unsigned sum = 0;
    for (uint8_t b : Hex(hexBytes))
        sum += b;
    return ":" + hexBytes + HexByte(0x100u - (sum & 0xFFu));
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(ImageTest, LinearBaseAndDigitsOfEitherCase)
{
    const Loaded linear = Load(":020000040001F9\n:040100001122334451\n:00000001FF\n");
    EXPECT_EQ(linear.lowest, 0x10100u);
    EXPECT_EQ(linear.highest, 0x10103u);
    EXPECT_EQ(linear.image, Hex("11223344"));

    for (const std::string& text : {std::string(":0301F000AABBCCDB\n:0301F300DDEEFF3F\n:00000001FF\n"),
                                    std::string(":0301f000aabbccdb\n:0301f300ddeeff3f\n:00000001ff\n")}) {
        SCOPED_TRACE(text);
        const Loaded two = Load(text);
        EXPECT_EQ(two.lowest, 0x1F0u);
        EXPECT_EQ(two.highest, 0x1F5u);
        EXPECT_EQ(two.image, Hex("AABBCCDDEEFF"));
    }
}

TEST_F(ImageTest, WhatTheFormatLeavesOpenIsRead)
{
    struct Case {
        const char* name;
        std::string text;
        uint32_t lowest;
        uint32_t highest;
        Bytes image;
    };
    const Case cases[] = {
        // The end record need not be the last line; the lines after it are read too.
        {"DataAfterTheEnd", IntelLine(0, 0x10, Hex("01")) + "\n" + IntelEnd + "\n" + IntelLine(0, 0x11, Hex("02")),
         0x10, 0x11, Hex("0102")},
        // The colon is not looked at; a last unpaired character is ignored.
        {"AnyFirstCharacterAndOddTail", "#" + IntelLine(0, 0x10, Hex("0A")).substr(1) + "7", 0x10, 0x10, Hex("0A")},
        {"NoDataRecord", IntelEnd, 0xFFFFFFFF, 0, Hex("FF")},
        {"StartAddressRecordsIgnored",
         IntelLine(3, 0, Hex("12345678")) + "\n" + IntelLine(5, 0, Hex("12345678")) + "\n" +
             IntelLine(0, 0x20, Hex("AA")),
         0x20, 0x20, Hex("AA")},
        {"SegmentBase", IntelLine(2, 0, Hex("1000")) + "\n" + IntelLine(0, 0x0004, Hex("AB")), 0x10004, 0x10004,
         Hex("AB")},
        // The last base record counts, whichever kind it is.
        {"LastBaseWins",
         IntelLine(4, 0, Hex("0002")) + "\n" + IntelLine(2, 0, Hex("0100")) + "\n" + IntelLine(0, 0, Hex("CD")), 0x1000,
         0x1000, Hex("CD")},
        {"RecordRunsOverA64KiBBoundary", IntelLine(0, 0xFFFE, Hex("01020304")), 0xFFFE, 0x10001, Hex("01020304")},
        // More pairs than the count: the count says how many are data.
        {"CountBelowTheLineLength", RawLine("0200100001020300"), 0x10, 0x11, Hex("0102")},
        // An empty record takes part: its address in the lowest, address - 1 in the highest.
        {"EmptyRecordsWidenTheRange",
         IntelLine(0, 0x20, Hex("AA")) + "\n" + IntelLine(0, 0x1C, {}) + "\n" + IntelLine(0, 0x24, {}), 0x1C, 0x23,
         Hex("FFFFFFFFAAFFFFFF")},
        {"EmptyRecordAlone", IntelLine(0, 0x20, {}), 0x20, 0x1F, Hex("FF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded got = Load(c.text + "\n" + IntelEnd);
        EXPECT_EQ(got.lowest, c.lowest);
        EXPECT_EQ(got.highest, c.highest);
        EXPECT_EQ(ToHex(got.image), ToHex(c.image));
    }
}

// Records written one after another from offset 0 would put every byte behind a gap, and
// every byte of a record out of order, at the wrong address.
TEST_F(ImageTest, EveryByteLandsAtItsAddressWhateverTheRecordOrder)
{
    const Bytes a = Pattern(16, 1), b = Pattern(16, 2), c = Pattern(8, 3);
    const Bytes gap(0x20 - 16, 0xFF);
    const Bytes expected = Concat(Concat(Concat(a, gap), b), Concat(Bytes(0x10, 0xFF), c));
    const std::string ra = IntelLine(0, 0x100, a), rb = IntelLine(0, 0x120, b), rc = IntelLine(0, 0x140, c);
    const std::string orders[] = {
        ra + "\n" + rb + "\n" + rc,
        rc + "\n" + rb + "\n" + ra,
        rb + "\n" + ra + "\n" + rc,
        rb + "\n" + rc + "\n" + ra,
    };
    for (const std::string& text : orders) {
        SCOPED_TRACE(text);
        const Loaded got = Load(text + "\n" + IntelEnd);
        EXPECT_EQ(got.lowest, 0x100u);
        EXPECT_EQ(got.highest, 0x147u);
        EXPECT_EQ(ToHex(got.image), ToHex(expected));
    }

    // Every record below all before it, far more of them than the first room holds.
    const Bytes whole = Pattern(0x30000, 4);
    std::string descending;
    for (size_t at = whole.size(); at > 0; at -= 16) {
        const auto address = static_cast<unsigned>(at - 16);
        descending += IntelLine(4, 0, {uint8_t(address >> 24), uint8_t(address >> 16)}) + "\n" +
            IntelLine(0, address & 0xFFFF,
                      Bytes(whole.begin() + std::ptrdiff_t(address), whole.begin() + std::ptrdiff_t(at))) +
            "\n";
    }
    const Loaded down = Load(descending + IntelLine(0, 0x8, {}) + "\n" + IntelEnd);
    EXPECT_EQ(down.lowest, 0u);
    EXPECT_EQ(down.highest, 0x2FFFFu);
    EXPECT_TRUE(down.image == whole);

    // A later record for the same address wins, also when it moved the image.
    const Loaded overlap =
        Load(IntelLine(0, 0x104, Hex("01020304")) + "\n" + IntelLine(0, 0x102, Hex("AABBCC")) + "\n" + IntelEnd);
    EXPECT_EQ(overlap.lowest, 0x102u);
    EXPECT_EQ(ToHex(overlap.image), "aabbcc020304");
}

TEST_F(ImageTest, FarRecordsGrowTheImageAndKeepTheirPlaces)
{
    // The second record lies past twice the first size of 128 KiB: the image doubles more than
    // once; a record far below moves everything up.
    const uint32_t far = 0x70000;
    const Loaded got =
        Load(IntelLine(0, 0x10, Hex("11")) + "\n" + IntelLine(4, 0, Hex("0007")) + "\n" + IntelLine(0, 0, Hex("2233")) +
             "\n" + IntelLine(4, 0, Hex("0000")) + "\n" + IntelLine(0, 0x4, Hex("44")) + "\n" + IntelEnd);
    EXPECT_EQ(got.lowest, 0x4u);
    EXPECT_EQ(got.highest, far + 1);
    ASSERT_EQ(got.image.size(), far - 4 + 2);
    EXPECT_EQ(got.image[0], 0x44);
    EXPECT_EQ(got.image[0x10 - 4], 0x11);
    EXPECT_EQ(got.image[far - 4], 0x22);
    EXPECT_EQ(got.image[far - 4 + 1], 0x33);
    const size_t erased = static_cast<size_t>(std::count(got.image.begin(), got.image.end(), 0xFF));
    EXPECT_EQ(erased, got.image.size() - 4);

    // Up to the last address a command carries.
    const Loaded top = Load(IntelLine(4, 0, Hex("00FF")) + "\n" + IntelLine(0, 0xFFFE, Hex("A1A2")) + "\n" + IntelEnd);
    EXPECT_EQ(top.highest, MaxImageAddress);
    EXPECT_EQ(top.image, Hex("A1A2"));
}

TEST_F(ImageTest, RefusedLines)
{
    std::string oneDigitChanged = ":040100001122334451";
    oneDigitChanged[9] = '9';
    const std::string data = IntelLine(0, 0, Hex("01"));
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // The run-time's text of the check that failed stays first.
    const Case cases[] = {
        {"Checksum", ":040100001122334452", "Wrong checksum! Line 1 of the image: the bytes add up to 0x01, not 0"},
        {"OneDigitChanged", data + "\n" + oneDigitChanged,
         "Wrong checksum! Line 2 of the image: the bytes add up to 0x80, not 0"},
        {"TypeSix", IntelLine(6, 0, Hex("01")),
         "Wrong dtype! Line 1 of the image: type 06 is not an Intel HEX record type (00 to 05)"},
        {"NotHex", ":0401000011G2334451",
         "'$G2' is not a valid integer value. Line 1 of the image: 'G' in column 12 is not a hexadecimal digit"},
        {"SecondOfAPairNotHex", ":0401000011BG334451",
         "'$BG' is not a valid integer value. Line 1 of the image: 'G' in column 13 is not a hexadecimal digit"},
        {"FirstOfTwoNotHex", ":04 1000011G2334451",
         "'$ 1' is not a valid integer value. Line 1 of the image: the byte 0x20 in column 4 is not a hexadecimal "
         "digit"},
        // Bytes that are no text are shown by their codes, never as they are.
        {"ByteOrderMark", "\xEF\xBB\xBF" + data,
         "'$\\xBB\\xBF' is not a valid integer value. Line 1 of the image: the byte 0xBB in column 2 is not a "
         "hexadecimal digit"},
        {"Tab", data + "\n:0\t" + data.substr(3),
         "'$0\\x09' is not a valid integer value. Line 2 of the image: the byte 0x09 in column 3 is not a hexadecimal "
         "digit"},
        {"BlankLine", data + "\n\n" + IntelEnd,
         "Range check error. Line 2 of the image: the line is blank; every line of an image must be a record"},
        {"LineOfTwoBlanks", data + "\n  \n" + IntelEnd,
         "Range check error. Line 2 of the image: the line is blank; every line of an image must be a record"},
        {"LineOfBlanks", data + "\n    \n" + IntelEnd,
         "'$  ' is not a valid integer value. Line 2 of the image: the line is blank; every line of an image must be "
         "a record"},
        {"ThreeBytes", ":0100FF", "Range check error. Line 1 of the image: the line ends before its checksum"},
        {"ShortBaseRecord", ":02000004FA",
         "Range check error. Line 1 of the image: an extended address record holds 2 data bytes, this one 0"},
        {"DataWithoutChecksumByte", ":00000000",
         "Range check error. Line 1 of the image: the line ends before its checksum"},
        {"AddressFrom2To31", IntelLine(4, 0, Hex("8000")) + "\n" + data,
         "Range check error. Line 2 of the image: data at $80000000 lies above $FFFFFF, the highest address a command "
         "can carry"},
        // A checksum that still adds up, but a count that points past the line.
        {"CountAboveTheLine", RawLine("1001000001020304"),
         "Line 1 of the image: data record with count 16 holds only 4 data bytes"},
        {"AboveTwentyFourBits", data + "\n" + IntelLine(4, 0, Hex("0100")) + "\n" + data,
         "Line 3 of the image: data at $1000000 lies above $FFFFFF, the highest address a command can carry"},
        {"RunsPastTwentyFourBits", IntelLine(4, 0, Hex("00FF")) + "\n" + IntelLine(0, 0xFFFF, Hex("0102")),
         "Line 2 of the image: data at $1000000 lies above $FFFFFF, the highest address a command can carry"},
        {"EmptyRecordAboveTwentyFourBits", IntelLine(4, 0, Hex("0100")) + "\n" + IntelLine(0, 0, {}),
         "Line 2 of the image: data at $1000000 lies above $FFFFFF, the highest address a command can carry"},
        // Lines that run out before the end record: a download cut off at a line boundary.
        {"NoEndRecord", data + "\n" + IntelLine(0, 1, Hex("02")) + "\n",
         "The image ends without an end record (type 01); the file may be cut off"},
        {"NoLineAtAll", "", "The image ends without an end record (type 01); the file may be cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.text), c.error);
    }
}

// A line far longer than any record is read without a buffer of its own size, and still
// refused by its checksum.
TEST_F(ImageTest, AHugeLineIsAddedUpToItsEnd)
{
    // The last byte of the line spoils its sum.
    std::string line = ":00000000" + std::string(200000, '0') + "01";
    EXPECT_EQ(LoadError(line), "Wrong checksum! Line 1 of the image: the bytes add up to 0x01, not 0");
    line = RawLine("0100100042" + std::string(200000, '0'));
    const Loaded got = Load(line + "\n" + IntelEnd);
    EXPECT_EQ(ToHex(got.image), "42");
}

TEST_F(ImageTest, ARefusedLineKeepsWhatTheLinesBeforeItGave)
{
    // The second record lies below the first, the third is refused: the bytes are still at
    // their offsets from the lowest address.
    Loaded before;
    EXPECT_EQ(LoadError(IntelLine(0, 0x50, Hex("0102")) + "\n" + IntelLine(0, 0x40, Hex("0A")) + "\n" +
                            RawLine("030060000102") + "\n" + IntelLine(0, 0x10, Hex("03")),
                        &before),
              "Line 3 of the image: data record with count 3 holds only 2 data bytes");
    EXPECT_EQ(before.lowest, 0x40u);
    EXPECT_EQ(before.highest, 0x51u);
    ASSERT_GE(before.image.size(), 0x12u);
    EXPECT_EQ(before.image[0], 0x0A);
    EXPECT_EQ(before.image[1], 0xFF);
    EXPECT_EQ(before.image[0x10], 0x01);
    EXPECT_EQ(before.image[0x11], 0x02);
}
