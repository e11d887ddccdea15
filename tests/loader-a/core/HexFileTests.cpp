// The image reader: one-line decoding in both formats as tables, the block hand-out across
// records and pages, the end of the image, and opening by extension.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>

#include "CoreTestSupport.h"
#include "ImageText.h"
#include "loader-a/core/HEX_loader.h"
#include "rtl/SysUtils.h"

using namespace coretest;

namespace {

struct Block {
    int32_t address = 0;
    Bytes data{};
    bool end = false; // end flag of ReadBlock
};

// The blocks the builder's page loop would ask for, with the address GetAddress reported
// before each; stops at the reported end (or after a safety limit that fails the test).
struct Chunked {
    std::vector<int32_t> reported;
    std::vector<Block> blocks;
    bool endBeforeData = false;
};

Chunked ReadChunks(THEXfile& reader, int32_t pageSize)
{
    Chunked out;
    for (int guard = 0; guard < 10000; ++guard) {
        int32_t address = -7;
        bool end = false;
        reader.GetAddress(address, end);
        if (end) {
            out.endBeforeData = out.blocks.empty();
            EXPECT_EQ(address, -7) << "the address argument changed at the end";
            return out;
        }
        out.reported.push_back(address);
        Block block;
        const int32_t room = pageSize - address % pageSize;
        const int32_t n = reader.ReadBlock(room, block.data, block.address, block.end);
        EXPECT_EQ(static_cast<size_t>(n), block.data.size());
        out.blocks.push_back(block);
        if (n == 0 || block.end)
            return out;
    }
    ADD_FAILURE() << "the reader never reported the end";
    return out;
}

Chunked ReadText(const std::string& text, uint8_t format, int32_t pageSize = 0x10000)
{
    THEXfile reader;
    reader.OpenText(text, format);
    return ReadChunks(reader, pageSize);
}

// What one line yields ahead of an end record: its data at its address, nothing, or (a
// damaged record) the error that names it.
struct LineCase {
    const char* name;
    std::string line;
    bool yieldsData;
    int32_t address = 0;
    Bytes data{};
    std::string error{};
};

// Failures show the case's name, not the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

LineCase Damaged(const char* name, std::string line, std::string error)
{
    return LineCase{name, std::move(line), false, 0, {}, std::move(error)};
}

void ExpectLine(const LineCase& c, uint8_t format, const std::string& endRecord)
{
    Chunked r;
    try {
        r = ReadText(c.line + "\n" + endRecord + "\n", format);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Line 1 of the image: " + c.error);
        return;
    }
    ASSERT_TRUE(c.error.empty()) << "no error";
    if (!c.yieldsData) {
        EXPECT_TRUE(r.endBeforeData) << "the line yielded data";
        return;
    }
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].address, c.address);
    EXPECT_EQ(r.blocks[0].data, c.data);
    EXPECT_TRUE(r.blocks[0].end);
}

// The line with its last pair (the checksum) replaced.
std::string WithChecksum(const std::string& line, const std::string& checksum)
{
    return line.substr(0, line.size() - 2) + checksum;
}

const Bytes Four = Hex("DEADBEEF");
const std::string IntelFour = IntelLine(0, 0x1234, Four); // :041234 00 DEADBEEF 7E

class IntelLines : public ::testing::TestWithParam<LineCase> {};
TEST_P(IntelLines, DecodeAsTheReaderDoes) { ExpectLine(GetParam(), THEXfile::FormatIntelHex, IntelEnd); }

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntelLines,
    ::testing::Values(
        LineCase{"Data", IntelFour, true, 0x1234, Four},
        LineCase{"AnyStartCharacter", "X" + IntelFour.substr(1), true, 0x1234, Four},
        LineCase{"LowerCaseDigits", Lower(IntelFour), true, 0x1234, Four},
        LineCase{"TrailingBlankIsNotRead", IntelFour + " ", true, 0x1234, Four},
        LineCase{"TrailingBlanksAndTabs", IntelFour + " \t  ", true, 0x1234, Four},
        LineCase{"OddTrailingDigitIsNotRead", IntelFour + "7", true, 0x1234, Four},
        LineCase{"NoDataBytes", IntelLine(0, 0x8000, {}), false},
        // Not records: passed over.
        LineCase{"Empty", "", false}, LineCase{"BlanksOnly", " \t ", false}, LineCase{"TooShort", ":000000", false},
        LineCase{"TextHeader", "; built by the vendor's tool, version 2.1", false},
        LineCase{"StartSegmentIgnored", IntelLine(3, 0, Hex("00001000")), false},
        LineCase{"StartLinearIgnored", IntelLine(5, 0, Hex("00001000")), false},
        // Damaged records.
        Damaged("BadChecksum", WithChecksum(IntelFour, "00"), "wrong checksum (the bytes add up to 0x82, not 0)"),
        Damaged("NotHex", ":04123400DEADBEXF1A", "'X' in column 16 is not a hexadecimal digit"),
        Damaged("NulByte", ":04123400DEAD" + std::string(1, '\0') + "EEF1A",
                "the byte 0x00 in column 14 is not a hexadecimal digit"),
        // A colon after a blank stands in the first pair.
        Damaged("BlankBeforeColon", " " + IntelFour, "':' in column 2 is not a hexadecimal digit"),
        Damaged("BinaryGarbage",
                std::string("\x7F"
                            "ELF\x02\x01\x01\x00\x00\x00",
                            10),
                "'L' in column 3 is not a hexadecimal digit"),
        Damaged("GarbageAfterText", "hello, world\x01", "'l' in column 3 is not a hexadecimal digit"),
        // The count byte 0x10 over 0x20 bytes with their checksum, and a line cut short.
        Damaged(
            "CountBelowLine",
            [] {
                std::string l = IntelLine(0, 0x0100, Pattern(0x20));
                l.replace(1, 2, "10");
                const unsigned cs = std::stoul(l.substr(l.size() - 2), nullptr, 16);
                return WithChecksum(l, HexByte(cs + 0x10));
            }(),
            "the count byte says 16 data bytes, the line holds 32"),
        Damaged("CutShort", IntelLine(0, 0x0100, Pattern(16)).substr(0, 35),
                "the count byte says 16 data bytes, the line holds 12"),
        Damaged("HeadBytesOnly", ":00000001", "the line ends before its checksum"),
        Damaged("ShortBaseRecord", IntelLine(4, 0, {}), "an extended address record holds 2 data bytes, this one 0"),
        Damaged("UnknownType", IntelLine(6, 0x1234, Four), "type 06 is not an Intel HEX record type (00 to 05)")),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

const Bytes Sixteen = Pattern(16, 3);
const std::string SFour = SLine(1, 0x8000, Four); // S1 07 8000 DEADBEEF 40

class SRecordLines : public ::testing::TestWithParam<LineCase> {};
TEST_P(SRecordLines, DecodeAsTheReaderDoes) { ExpectLine(GetParam(), THEXfile::FormatSRecord, SEnd); }

INSTANTIATE_TEST_SUITE_P(
    Table, SRecordLines,
    ::testing::Values(
        LineCase{"S1", SFour, true, 0x8000, Four}, LineCase{"S2", SLine(2, 0x012345, Four), true, 0x012345, Four},
        // Count 0x15: a 32-bit address and 16 data bytes.
        LineCase{"S3", SLine(3, 0x00018000, Sixteen), true, 0x00018000, Sixteen},
        LineCase{"S3HighAddressIsNegative", SLine(3, 0x80000010, Four), true, static_cast<int32_t>(0x80000010u), Four},
        LineCase{"LowerCase", Lower(SLine(1, 0xABCD, Four)), true, 0xABCD, Four},
        LineCase{"TrailingBlanks", SFour + "  \t", true, 0x8000, Four},
        LineCase{"S1CountThreeHasNoData", SLine(1, 0x8000, {}), false},
        LineCase{"S0HeaderIgnored", SLine(0, 0, Four), false}, LineCase{"S5CountIgnored", SLine(5, 1, {}), false},
        LineCase{"S6CountIgnored", SLine(6, 0x010000, {}), false}, LineCase{"Empty", "", false},
        LineCase{"TextHeader", "Some text a tool wrote", false}, LineCase{"ShortText", "S", false},
        Damaged("ShorterThanTen", "S1030000F", "too short for an S-record (9 characters, at least 10)"),
        Damaged("NotAnS", "T" + SFour.substr(1), "the line does not start with \"S\""),
        Damaged("TypeNotADigit", "SA" + SFour.substr(2), "'A' in column 2 is not an S-record type (S0 to S9)"),
        Damaged("S4", SLine(4, 0x8000, Four), "record type S4 is reserved"),
        Damaged("BadChecksum", WithChecksum(SFour, "00"), "wrong checksum (the bytes add up to 0xBF, not 0xFF)"),
        Damaged("NotHex", "S1078000DEADBEEG" + SFour.substr(16), "'G' in column 16 is not a hexadecimal digit"),
        Damaged("NulByte", "S1078000" + std::string(1, '\0') + "EADBEEFC8",
                "the byte 0x00 in column 9 is not a hexadecimal digit"),
        // Pairs after the checksum, and a count that takes the checksum for data.
        Damaged("BytesBeyondCount", SFour + "01FE", "the count byte says 7 bytes follow it, the line holds 9"),
        Damaged("CountReachingTheLastPair", "S1088000DEADBEEF3F",
                "the count byte says 8 bytes follow it, the line holds 7"),
        Damaged("CountBelowAddressSize", "S2030000FC",
                "an S2 record needs a count of at least 4, the count byte says 3")),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(HexFileBase, ExtendedAddressRecordsSetAndReplaceTheBase)
{
    struct Case {
        const char* name;
        std::string lines;
        int32_t address;
    };
    const Case cases[] = {
        {"Linear", ":020000040001F9\n" + IntelLine(0, 0x0000, Four), 0x10000},
        {"Segment", ":020000021000EC\n" + IntelLine(0, 0x0010, Four), 0x10010},
        {"LinearReplacesSegment", ":020000021000EC\n:020000040002F8\n" + IntelLine(0, 0x0010, Four), 0x20010},
        {"HighLinearIsNegative", IntelLine(4, 0, Hex("8000")) + "\n" + IntelLine(0, 0x0004, Four),
         static_cast<int32_t>(0x80000004u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Chunked r = ReadText(c.lines + "\n" + IntelEnd + "\n", THEXfile::FormatIntelHex);
        ASSERT_EQ(r.blocks.size(), 1u);
        EXPECT_EQ(r.blocks[0].address, c.address);
        EXPECT_EQ(r.blocks[0].data, Four);
    }
}

TEST(HexFileBlocks, PagedExampleFromAlignedAndUnalignedStart)
{
    const Bytes image = Pattern(300);
    const Chunked aligned = ReadText(IntelRecords(0x8000, image) + IntelEnd, THEXfile::FormatIntelHex, 128);
    ASSERT_EQ(aligned.blocks.size(), 3u);
    EXPECT_EQ(aligned.reported, (std::vector<int32_t>{0x8000, 0x8080, 0x8100}));
    const size_t sizes[] = {128, 128, 44};
    size_t offset = 0;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(aligned.blocks[i].address, aligned.reported[i]);
        EXPECT_EQ(aligned.blocks[i].data,
                  Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
                        image.begin() + static_cast<std::ptrdiff_t>(offset + sizes[i])));
        EXPECT_EQ(aligned.blocks[i].end, i == 2);
        offset += sizes[i];
    }

    // From 0x8008 the first block fills 8 bytes into the eighth record; those stay pending
    // and the next block starts with them.
    const Chunked shifted = ReadText(IntelRecords(0x8008, image) + IntelEnd, THEXfile::FormatIntelHex, 128);
    ASSERT_EQ(shifted.blocks.size(), 3u);
    EXPECT_EQ(shifted.reported, (std::vector<int32_t>{0x8008, 0x8080, 0x8100}));
    EXPECT_EQ(shifted.blocks[0].data.size(), 120u);
    EXPECT_EQ(shifted.blocks[1].data, Bytes(image.begin() + 120, image.begin() + 248));
    EXPECT_EQ(shifted.blocks[2].data.size(), 52u);

    // One long record across three pages: its rest stays pending from block to block.
    const Bytes long255 = Pattern(255, 1);
    const Chunked carried = ReadText(IntelLine(0, 0x8070, long255) + "\n" + IntelEnd, THEXfile::FormatIntelHex, 128);
    ASSERT_EQ(carried.blocks.size(), 3u);
    EXPECT_EQ(carried.reported, (std::vector<int32_t>{0x8070, 0x8080, 0x8100}));
    EXPECT_EQ(carried.blocks[0].data, Bytes(long255.begin(), long255.begin() + 16));
    EXPECT_EQ(carried.blocks[1].data, Bytes(long255.begin() + 16, long255.begin() + 144));
    EXPECT_EQ(carried.blocks[2].data, Bytes(long255.begin() + 144, long255.end()));
    EXPECT_TRUE(carried.blocks[2].end);
}

TEST(HexFileBlocks, GapsOrderAndExactEnd)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> addresses;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {"GapToTopOfMemory",
         IntelRecords(0x8000, Pattern(128)) + IntelRecords(0xFFE0, Pattern(32)),
         {0x8000, 0xFFE0, 0x10000},
         {128, 32, 0}},
        // The last data byte ends a block: the address after it with no end flag, then an
        // empty block with the end flag.
        {"ExactEnd", IntelRecords(0x8000, Pattern(256)), {0x8000, 0x8080, 0x8100}, {128, 128, 0}},
        {"DescendingRecords",
         IntelLine(0, 0x8020, Four) + "\n" + IntelLine(0, 0x8010, Four) + "\n" + IntelLine(0, 0x8000, Four) + "\n",
         {0x8020, 0x8010, 0x8000},
         {4, 4, 4}},
        {"OverlapIsASeparateBlock",
         IntelLine(0, 0x8000, Four) + "\n" + IntelLine(0, 0x8002, Four) + "\n",
         {0x8000, 0x8002},
         {4, 4}},
        {"LinesThatAreNoRecordsPassedOver",
         "; header\n\n" + IntelLine(0, 0x8000, Four) + "\n:zz\n \t\n" + IntelLine(0, 0x8004, Four) + "\n",
         {0x8000},
         {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Chunked r = ReadText(c.text + IntelEnd + "\n", THEXfile::FormatIntelHex, 128);
        EXPECT_EQ(r.reported, c.addresses);
        ASSERT_EQ(r.blocks.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(r.blocks[i].address, c.addresses[i]);
            EXPECT_EQ(r.blocks[i].data.size(), c.sizes[i]);
        }
        EXPECT_TRUE(r.blocks.back().end);
    }
}

TEST(HexFileBlocks, ZeroAndNegativeCounts)
{
    THEXfile reader;
    reader.OpenText(IntelRecords(0x8000, Pattern(16)) + IntelEnd, THEXfile::FormatIntelHex);
    int32_t address = 0;
    bool end = true;
    reader.GetAddress(address, end);
    Tarb data{9};
    int32_t blockAddress = 0;
    EXPECT_EQ(reader.ReadBlock(0, data, blockAddress, end), 0);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(end);
    EXPECT_THROW(reader.ReadBlock(-1, data, blockAddress, end), ERangeError);
    EXPECT_EQ(reader.ReadBlock(16, data, blockAddress, end), 16);
    EXPECT_EQ(blockAddress, 0x8000);
}

// Lines that run out before the end record are a file cut off (a download or a copy that
// stopped at a line end): building from what it holds would program part of the firmware.
TEST(HexFileEnd, ImagesWhoseLinesRunOutBeforeTheEndAreRefused)
{
    const std::string intel = "The image ends without an end record (type 01); the file may be cut off";
    const std::string sRecords = "The image ends without a termination record (S7, S8 or S9); the file may be cut off";
    const std::string wholeIntel = IntelRecords(0x8000, Pattern(200)) + IntelEnd + "\n";
    const struct {
        const char* name;
        std::string text;
        uint8_t format;
        std::string error;
    } cases[] = {
        {"IntelCutInsideABlock", wholeIntel.substr(0, wholeIntel.find(IntelEnd)), THEXfile::FormatIntelHex, intel},
        {"IntelCutAtThePageEnd", IntelRecords(0x8000, Pattern(128)), THEXfile::FormatIntelHex, intel},
        {"IntelCutWithinTheFirstBlock", IntelRecords(0x8000, Pattern(48)), THEXfile::FormatIntelHex, intel},
        {"IntelTextAfterTheLastRecord", IntelRecords(0x8000, Pattern(16)) + "; end\n\n", THEXfile::FormatIntelHex,
         intel},
        {"IntelOnlyJunk", "junk\n:00\n", THEXfile::FormatIntelHex, intel},
        {"IntelEmpty", "", THEXfile::FormatIntelHex, intel},
        {"SRecordsWithoutTermination", SLine(0, 0, Hex("4844")) + "\n" + SRecords(0x8000, Pattern(40)),
         THEXfile::FormatSRecord, sRecords},
        // S7 is no end: data after it must still be closed.
        {"SRecordDataAfterS7", SRecords(0x8000, Pattern(16)) + SLine(7, 0, {}) + "\n" + SRecords(0x8010, Pattern(16)),
         THEXfile::FormatSRecord, sRecords},
        {"SRecordCountAfterS8", SRecords(0x8000, Pattern(16)) + SLine(8, 0, {}) + "\n" + SLine(5, 1, {}) + "\n",
         THEXfile::FormatSRecord, sRecords},
        {"SRecordsEmpty", "", THEXfile::FormatSRecord, sRecords},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadText(c.text, c.format, 128);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

// S7 and S8 close an S-record file as S9 does, but only S9 stops the reading: data after an
// S7 is still read.
TEST(HexFileEnd, SRecordsClosedByS7OrS8AreWhole)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<size_t> sizes;
    } cases[] = {
        {"ClosedByS7", SRecords(0x8000, Pattern(40)) + SLine(7, 0, {}), {40}},
        {"ClosedByS8", SRecords(0x8000, Pattern(40)) + SLine(8, 0, {}), {40}},
        {"TextAfterS7", SRecords(0x8000, Pattern(40)) + SLine(7, 0, {}) + "\n\nend of file\n", {40}},
        {"ExactPageThenS7", SRecords(0x8000, Pattern(128)) + SLine(7, 0, {}), {128, 0}},
        {"S7InTheMiddle",
         SRecords(0x8000, Pattern(16)) + SLine(7, 0, {}) + "\n" + SRecords(0x8010, Pattern(16)) + SEnd,
         {32}},
        {"S7WithoutData", SLine(7, 0, {}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Chunked r = ReadText(c.text, THEXfile::FormatSRecord, 128);
        ASSERT_EQ(r.blocks.size(), c.sizes.size());
        EXPECT_EQ(r.endBeforeData, c.sizes.empty());
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(r.blocks[i].data.size(), c.sizes[i]);
        if (!r.blocks.empty()) {
            EXPECT_TRUE(r.blocks.back().end);
        }
    }
}

TEST(HexFileOpen, FormatFollowsTheExtension)
{
    TempDir dir;
    const std::string intel = IntelRecords(0x8000, Four) + IntelEnd;
    const std::string srec = SRecords(0x8000, Four) + SEnd;
    struct Case {
        std::string name;
        std::string content;
        uint8_t format;
    };
    for (const Case& c :
         {Case{"a.hex", intel, THEXfile::FormatIntelHex}, Case{"b.Hex", intel, THEXfile::FormatIntelHex},
          Case{"c.HEX", intel, THEXfile::FormatIntelHex}, Case{"d.s19", srec, THEXfile::FormatSRecord},
          Case{"dir.s19.x/e.S19", srec, THEXfile::FormatSRecord}}) {
        SCOPED_TRACE(c.name);
        if (c.name.find('/') != std::string::npos)
            ::mkdir(dir.Path("dir.s19.x").c_str(), 0700);
        THEXfile reader;
        reader.Open(dir.Write(c.name, c.content));
        EXPECT_EQ(reader.Format(), c.format);
        const Chunked r = ReadChunks(reader, 128);
        ASSERT_EQ(r.blocks.size(), 1u);
        EXPECT_EQ(r.blocks[0].data, Four);
    }
    for (const char* name : {"image.mot", "image", "image.hex.bak"}) {
        SCOPED_TRACE(name);
        THEXfile reader;
        try {
            reader.Open(dir.Write(name, intel));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid file extension!");
        }
    }
    THEXfile reader;
    EXPECT_THROW(reader.Open(dir.Path("missing.hex")), EFOpenError);
}

TEST(HexFileOpen, ReopeningStartsAfresh)
{
    TempDir dir;
    const std::string file = dir.Write("image.hex", ":020000040001F9\n" + IntelRecords(0x0000, Pattern(40)) + IntelEnd);
    THEXfile reader;
    reader.Open(file);
    int32_t address = 0;
    bool end = false;
    reader.GetAddress(address, end);
    Tarb data;
    reader.ReadBlock(10, data, address, end); // leaves bytes pending and a base set
    reader.Open(dir.Write("plain.hex", IntelRecords(0x0100, Pattern(8)) + IntelEnd));
    const Chunked r = ReadChunks(reader, 128);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].address, 0x0100);
    EXPECT_EQ(r.blocks[0].data, Pattern(8));
}
