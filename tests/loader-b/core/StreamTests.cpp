// OstremB's stream builder: an image from mid-page to mid-page and the chunk edge cases as
// command lists, encrypted streams decrypted with OpenSSL, and the failure table.

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "ImageText.h"
#include "StreamReading.h"
#include "loader-b/core/LoaderBCore.h"
#include "rtl/SysUtils.h"

using namespace coretest;
using namespace streamb;

namespace {

const std::string Key1Hex = "00112233445566778899AABBCCDDEEFF0102";
const std::string Key2Hex = "0F1E2D3C4B5A69788F";
const std::string Key3Hex = "F0E1D2C3B4A5968778";
const std::string IvHex = "3243F6A8885A308D313198A2E0370734";
const std::string KeyLines =
    "KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\nKEY3=" + Key3Hex + "\nINITIAL_VECTOR=" + IvHex + "\n";
const Bytes Signature = Hex("5AA5C33C");

struct Build {
    std::string pageSize = "128";
    bool erase = false;
    bool lblen = false;
    bool uncrypted = false;
    std::string keys;
};

Build WithPage(const std::string& pageSize, const std::string& keys = "")
{
    Build b;
    b.pageSize = pageSize;
    b.keys = keys;
    return b;
}

class StreamTest : public ::testing::Test {
protected:
    StreamTest() : core(aes) {}

    TLoaderBOptions Options(const Build& b, const std::string& imageText)
    {
        // Files of their own, so that options made before a build keep theirs.
        const std::string n = std::to_string(++files);
        TLoaderBOptions options;
        options.ConfigFile = dir.Write(
            "device" + n + ".cfg", "PAGE_SIZE=" + b.pageSize + "\nMEM_SIZE=65536\n" + b.keys + "SIGNATURE=5AA5C33C\n");
        options.ImageFile = dir.Write("image" + n + ".hex", imageText);
        options.cbErase = b.erase;
        options.cbLBLEN = b.lblen;
        options.cbUncrypted = b.uncrypted;
        return options;
    }

    Bytes Run(const TLoaderBOptions& options)
    {
        TMemoryStream stream;
        core.BuildProgramStream(options, stream);
        return stream.Bytes();
    }

    Bytes Stream(const std::string& imageText, const Build& b = {}) { return Run(Options(b, imageText)); }

    std::vector<RecordB> PlainRecords(const std::string& imageText, const Build& b = {})
    {
        return Records(Bodies(Stream(imageText, b)));
    }

    // The error's text; the stream it left must be empty.
    std::string Error(const TLoaderBOptions& options)
    {
        TMemoryStream stream;
        try {
            core.BuildProgramStream(options, stream);
        } catch (const Exception& e) {
            EXPECT_EQ(stream.Size(), 0) << "a stopped build left packets";
            return e.Message();
        }
        return "no error";
    }

    TempDir dir;
    int files = 0;
    TRijndael aes;
    TLoaderBCore core;
};

// 300 bytes at 0x1F0 to 0x31B: in 128-byte pages they start and end inside a page and fill the
// two pages between.
const std::string MidPageToMidPage = IntelRecords(0x1F0, Pattern(300)) + IntelEnd;

} // namespace

TEST_F(StreamTest, CommandsOfEveryChunkKindAndOption)
{
    const std::vector<Cmd> midPage = {{2, 0x180, 128}, {3, 0x70, 16},  {4, 0x1F0, 16},  {3, 0, 128},
                                      {4, 0x200, 128}, {3, 0, 128},    {4, 0x280, 128}, {2, 0x300, 128},
                                      {3, 0, 28},      {4, 0x300, 28}, {7, 0, 0}};
    std::vector<Cmd> erased = midPage;
    erased.erase(erased.begin() + 7);
    erased.erase(erased.begin());
    std::vector<Cmd> protectedToo = midPage;
    protectedToo.insert(protectedToo.end() - 1, Cmd{6, 0xFF0000, 0});

    Build lblen;
    lblen.lblen = true;
    Build erase;
    erase.erase = true;
    const struct {
        const char* name;
        std::string image;
        Build build;
        std::vector<Cmd> expected;
    } cases[] = {
        {"MidPageToMidPage", MidPageToMidPage, {}, midPage},
        {"MidPageToMidPageErased", MidPageToMidPage, erase, erased},
        {"MidPageToMidPageProtected", MidPageToMidPage, lblen, protectedToo},
        {"SeventeenBytes",
         IntelRecords(0x1F0, Pattern(17)) + IntelEnd,
         {},
         {{2, 0x180, 128}, {3, 0x70, 16}, {4, 0x1F0, 16}, {2, 0x200, 128}, {3, 0, 1}, {4, 0x200, 1}, {7, 0, 0}}},
        {"PageNotAPowerOfTwo",
         IntelRecords(496, Pattern(104)) + IntelEnd,
         WithPage("100"),
         {{2, 400, 100}, {3, 96, 4}, {4, 496, 4}, {3, 0, 100}, {4, 500, 100}, {7, 0, 0}}},
        {"OneByteAtZero", IntelRecords(0, Pattern(1)) + IntelEnd, {}, {{2, 0, 128}, {3, 0, 1}, {4, 0, 1}, {7, 0, 0}}},
        {"WholePages",
         IntelRecords(0x200, Pattern(256)) + IntelEnd,
         {},
         {{3, 0, 128}, {4, 0x200, 128}, {3, 0, 128}, {4, 0x280, 128}, {7, 0, 0}}},
        {"NoDataRecord", IntelEnd, {}, {{7, 0, 0}}},
        {"NoDataRecordProtected", IntelEnd, lblen, {{6, 0xFF0000, 0}, {7, 0, 0}}},
        // A gap is sent as erased bytes, not skipped.
        {"GapBetweenRecords",
         IntelRecords(0x100, Pattern(16)) + IntelRecords(0x180, Pattern(16)) + IntelEnd,
         {},
         {{3, 0, 128}, {4, 0x100, 128}, {2, 0x180, 128}, {3, 0, 16}, {4, 0x180, 16}, {7, 0, 0}}},
        {"TopOfTheAddressRange",
         IntelLine(4, 0, Hex("00FF")) + "\n" + IntelRecords(0xFFF0, Pattern(16)) + IntelEnd,
         {},
         {{2, 0xFFFF80, 128}, {3, 0x70, 16}, {4, 0xFFFFF0, 16}, {7, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RecordB> records = PlainRecords(c.image, c.build);
        EXPECT_EQ(Commands(records), c.expected);
        for (const RecordB& r : records) {
            EXPECT_EQ(r.signature, Signature);
            EXPECT_EQ(r.tail, Bytes{0}) << "a plain body ends with the zero byte";
        }
    }
}

TEST_F(StreamTest, PayloadsCarryTheImageAndErasedBytesWhereNoRecordGaveOne)
{
    const std::vector<RecordB> records = PlainRecords(MidPageToMidPage);
    Bytes sent;
    for (const RecordB& r : records)
        sent.insert(sent.end(), r.payload.begin(), r.payload.end());
    EXPECT_EQ(sent, Pattern(300));

    // Records out of order and with a gap: each payload holds its addresses' bytes.
    const std::string image = IntelRecords(0x180, Pattern(16, 2)) + IntelRecords(0x100, Pattern(16, 1)) + IntelEnd;
    const std::vector<RecordB> gap = PlainRecords(image);
    ASSERT_EQ(gap.size(), 6u);
    EXPECT_EQ(gap[0].payload, Join({Pattern(16, 1), Bytes(112, 0xFF)}));
    EXPECT_EQ(gap[3].payload, Pattern(16, 2));
    EXPECT_EQ(Stream(image),
              Stream(IntelRecords(0x100, Pattern(16, 1)) + IntelRecords(0x180, Pattern(16, 2)) + IntelEnd));
}

TEST_F(StreamTest, StreamSizesPlainAndEncrypted)
{
    Build keyed;
    keyed.keys = KeyLines;
    Build keyedPlain = keyed;
    keyedPlain.uncrypted = true;
    EXPECT_EQ(Stream(MidPageToMidPage).size(), 465u);
    EXPECT_EQ(Stream(MidPageToMidPage, keyedPlain).size(), 465u);
    EXPECT_EQ(Stream(MidPageToMidPage, keyed).size(), 524u);
    EXPECT_EQ(Stream(IntelEnd).size(), 15u);
    EXPECT_EQ(Stream(IntelEnd, keyed).size(), 20u);

    TLoaderBOptions noImage = Options({}, "");
    noImage.ImageFile.clear();
    EXPECT_EQ(ToHex(Run(noImage)).substr(0, 26), "000d5aa5c33c07000000000000");
    EXPECT_EQ(Run(noImage).size(), 15u);
    noImage.cbLBLEN = true;
    EXPECT_EQ(Commands(Records(Bodies(Run(noImage)))), (std::vector<Cmd>{{6, 0xFF0000, 0}, {7, 0, 0}}));
}

TEST_F(StreamTest, EncryptedStreamDecryptsWithOpenSslOverOneChain)
{
    const std::vector<RecordB> plain = PlainRecords(MidPageToMidPage);
    const std::pair<const char*, std::string> keySets[] = {
        {"Key128", "KEY1=" + Key1Hex + "\nINITIAL_VECTOR=" + IvHex + "\n"},
        {"Key192", "KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\nINITIAL_VECTOR=" + IvHex + "\n"},
        {"Key256", KeyLines},
    };
    for (const auto& keys : keySets) {
        SCOPED_TRACE(keys.first);
        Build keyed;
        keyed.keys = keys.second;
        const Bytes stream = Stream(MidPageToMidPage, keyed);
        const std::vector<RawPacket> packets = SplitStream(stream);
        ASSERT_EQ(packets.size(), plain.size());
        std::string keyHex = Key1Hex;
        if (keys.second.find("KEY2") != std::string::npos)
            keyHex += Key2Hex;
        if (keys.second.find("KEY3") != std::string::npos)
            keyHex += Key3Hex;
        const std::vector<Bytes> bodies = DecryptBodies(packets, PackedKeyReference(Hex(keyHex)), Hex(IvHex));
        for (size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(packets[i].crcOk);
            EXPECT_EQ(packets[i].body.size() % 16, 0u);
            const RecordB r = ReadRecordB(bodies[i]);
            EXPECT_EQ(r.signature, Signature);
            EXPECT_EQ(r.cmd, plain[i].cmd);
            EXPECT_EQ(r.payload, plain[i].payload);
            // The zero byte, then zero padding to the block.
            EXPECT_EQ(r.tail, Bytes(r.tail.size(), 0));
            EXPECT_LT(r.tail.size(), 17u);
        }
    }
}

TEST_F(StreamTest, SameInputsGiveTheSameBytes)
{
    Build keyed;
    keyed.keys = KeyLines;
    EXPECT_EQ(Stream(MidPageToMidPage, keyed), Stream(MidPageToMidPage, keyed));
    EXPECT_EQ(Stream(MidPageToMidPage), Stream(MidPageToMidPage));
    // A second core over the same files, as after a restart.
    TRijndael otherAes;
    TLoaderBCore other(otherAes);
    TMemoryStream again;
    other.BuildProgramStream(Options(keyed, MidPageToMidPage), again);
    EXPECT_EQ(again.Bytes(), Stream(MidPageToMidPage, keyed));
}

// The file is read a block at a time: lines that cross a block's end, and line ends of every
// kind, give the stream of the same lines.
TEST_F(StreamTest, LineEndsOfEveryKindAcrossTheFileGiveTheSameStream)
{
    // Ten 64 KiB segments: larger than one block of the reading.
    std::string lf;
    for (uint8_t segment = 0; segment < 10; ++segment)
        lf += IntelLine(4, 0, {0, segment}) + "\n" + IntelRecords(0, Pattern(0x10000, segment));
    lf += IntelEnd + "\n";
    ASSERT_GT(lf.size(), TFileLineReader::DefaultBlockSize);
    const auto replaced = [&](const std::string& end) {
        std::string text;
        for (const char c : lf)
            text += c == '\n' ? end : std::string(1, c);
        return text;
    };
    const Bytes expected = Stream(lf);
    EXPECT_EQ(Commands(Records(Bodies(expected))).size(), 10 * 0x10000 / 128 * 2 + 1);
    EXPECT_TRUE(Stream(replaced("\r\n")) == expected);
    EXPECT_TRUE(Stream(replaced("\r")) == expected);
}

TEST_F(StreamTest, LargestPagesFitTheirPacketsExactly)
{
    // A full command 3 of the largest page fills the 16-bit count field (plain) or its last
    // whole block (encrypted).
    const struct {
        const char* name;
        int32_t pageSize;
        std::string keys;
        int count;
    } cases[] = {
        {"Plain", MaxPlainPageSize, "", 65535},
        {"Encrypted", MaxEncryptedPageSize, KeyLines, 65522},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build b = WithPage(std::to_string(c.pageSize), c.keys);
        b.erase = true;
        const std::vector<RawPacket> packets =
            SplitStream(Stream(IntelRecords(0, Pattern(size_t(c.pageSize)), 255) + IntelEnd, b));
        ASSERT_EQ(packets.size(), 3u);
        EXPECT_EQ(packets[0].body.size() + 2, size_t(c.count));
        EXPECT_TRUE(packets[0].crcOk);
    }
}

TEST_F(StreamTest, Failures)
{
    const std::string data = IntelRecords(0x8000, Pattern(16)) + IntelEnd;
    const Build zero = WithPage("0");

    TLoaderBOptions missingImage = Options({}, data);
    missingImage.ImageFile = dir.Path("missing.hex");
    TLoaderBOptions negativeMissingImage = Options(WithPage("-128"), data);
    negativeMissingImage.ImageFile = dir.Path("missing.hex");
    TLoaderBOptions missingConfig = Options({}, data);
    missingConfig.ConfigFile = dir.Path("missing.cfg");
    TLoaderBOptions directory = Options({}, data);
    directory.ImageFile = dir.Path("");
    const TLoaderBOptions outOfOrder = Options(WithPage("128", "KEY2=" + Key2Hex + "\n"), data);
    const TLoaderBOptions badChecksum = Options({}, ":0100000001FF\n");
    const TLoaderBOptions aboveTwentyFourBits = Options({}, IntelLine(4, 0, Hex("0100")) + "\n" + data);
    // Cut off at a line boundary, as an interrupted download leaves it.
    const TLoaderBOptions cutOff = Options({}, data.substr(0, data.find('\n') + 1));

    const struct {
        const char* name;
        TLoaderBOptions options;
        std::string error;
    } cases[] = {
        {"PageSizeZeroWithData", Options(zero, data), "Division by zero"},
        // Refused before the image file is read.
        {"PageSizeNegative", negativeMissingImage, "Range check error"},
        {"PageSizeMinusOne", Options(WithPage("-1"), data), "Range check error"},
        {"PageSizeHuge", Options(WithPage("2147483647"), data),
         "PAGE_SIZE 2147483647 does not fit the 16-bit count field of a command (at most 65535)"},
        {"PageSizeAboveCountField", Options(WithPage("65536"), data),
         "PAGE_SIZE 65536 does not fit the 16-bit count field of a command (at most 65535)"},
        {"PageSizeAbovePlainPacket", Options(WithPage("65523"), data),
         "PAGE_SIZE 65523 does not fit one plain packet with a full page (at most 65522)"},
        {"PageSizeAboveEncryptedPacket", Options(WithPage("65510", KeyLines), data),
         "PAGE_SIZE 65510 does not fit one encrypted packet with a full page (at most 65509)"},
        {"BadChecksum", badChecksum,
         "Wrong checksum! Line 1 of the image file \"" + badChecksum.ImageFile + "\": the bytes add up to 0x01, not 0"},
        {"AboveTwentyFourBits", aboveTwentyFourBits,
         "Line 2 of the image file \"" + aboveTwentyFourBits.ImageFile +
             "\": data at $100800F lies above $FFFFFF, the highest address a command can carry"},
        {"CutOff", cutOff,
         "The image file \"" + cutOff.ImageFile + "\" ends without an end record (type 01); the file may be cut off"},
        {"ImageMissing", missingImage,
         "Cannot open file \"" + missingImage.ImageFile + "\". No such file or directory"},
        {"ImageIsADirectory", directory,
         "Cannot open file \"" + directory.ImageFile + "\". It is a directory, not a regular file"},
        {"ConfigMissing", missingConfig,
         "Cannot open file \"" + missingConfig.ConfigFile + "\". No such file or directory"},
        {"KeyPartOutOfOrder", outOfOrder,
         "Key part KEY2 is given without KEY1 (KEY2 in the configuration file \"" + outOfOrder.ConfigFile + "\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Error(c.options), c.error);
    }

    // Page size 0 without data builds the closing packet.
    EXPECT_EQ(Commands(PlainRecords(IntelEnd, zero)), (std::vector<Cmd>{{7, 0, 0}}));
    // The largest plain page size is refused once the stream is encrypted.
    Build plainLimit = WithPage("65522", KeyLines);
    EXPECT_EQ(Error(Options(plainLimit, data)),
              "PAGE_SIZE 65522 does not fit one encrypted packet with a full page (at most 65509)");
    plainLimit.uncrypted = true;
    EXPECT_EQ(Error(Options(plainLimit, data)), "no error");
}

TEST_F(StreamTest, EmptyConfigurationNameAsksAndStopsSilently)
{
    MessageRecorder messages;
    TLoaderBOptions options = Options({}, MidPageToMidPage);
    options.ConfigFile.clear();
    TMemoryStream stream;
    EXPECT_THROW(core.BuildProgramStream(options, stream), EAbort);
    EXPECT_EQ(stream.Size(), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].second, "Configuration file?");
}
