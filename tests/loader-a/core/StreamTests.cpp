// The program stream and the protection-block stream: command sequences of images that start,
// end and break off at and between page boundaries, the refusals, and encrypted streams
// checked against OpenSSL.

#include <gtest/gtest.h>

#include <random>

#include "CoreTestSupport.h"
#include "ImageText.h"
#include "loader-a/core/LoaderACore.h"
#include "rtl/SysUtils.h"

using namespace coretest;

namespace {

const std::string Key1Hex = "00112233445566778899AABBCCDDEEFF0102";
const std::string Key2Hex = "0F1E2D3C4B5A69788F";
const std::string Key3Hex = "F0E1D2C3B4A5968778";
const std::string IvHex = "3243F6A8885A308D313198A2E0370734";
const std::string SFour = SLine(1, 0x8000, Hex("DEADBEEF"));
const std::string KeyLines =
    "KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\nKEY3=" + Key3Hex + "\nINITIAL_VECTOR=" + IvHex + "\n";

// command (address, length of the byte array), as the examples write them.
struct Cmd {
    // The length is the value of the packet's length field, so it can be above zero for commands
    // that carry no payload.
    int command;
    int address;
    int length;
    bool operator==(const Cmd& o) const { return command == o.command && address == o.address && length == o.length; }
};

// Lets a failed comparison print commands readably, with the address in hex. The switch back to
// decimal keeps the length, and later numbers on the same stream, out of hex.
std::ostream& operator<<(std::ostream& os, const Cmd& c)
{
    return os << c.command << " ($" << std::hex << c.address << std::dec << ", " << c.length << ")";
}

// Reads the bodies as they stand, so the stream must be unencrypted. A bad CRC is recorded as a
// failure, but the remaining packets are still read.
std::vector<Record> PlainRecords(const Bytes& stream)
{
    std::vector<Record> records;
    for (const RawPacket& p : SplitStream(stream)) {
        EXPECT_TRUE(p.crcOk);
        records.push_back(ReadRecord(p.body));
    }
    return records;
}

std::vector<Cmd> Commands(const std::vector<Record>& records)
{
    std::vector<Cmd> cmds;
    for (const Record& r : records)
        cmds.push_back({r.command, r.address, r.length});
    return cmds;
}

// Runs whole builds from files in a temporary directory. Build and the protection tests share one
// core and one reader within a test, so a second build starts from whatever the first left in
// them; each test gets a new fixture.
class StreamTest : public ::testing::Test {
protected:
    StreamTest() : core(aes) {}

    std::string Config(const std::string& pageSize, const std::string& keys = "")
    {
        // pageSize is text, so that tests can pass 0 or a negative number. The keys, if there are
        // any, must end in a newline.
        return dir.Write("device.cfg", "PAGE_SIZE=" + pageSize + "\nMEM_SIZE=65536\n" + keys + "SIGNATURE=5AA5C33C\n");
    }

    // Writes the configuration and the image, then returns the complete stream. The extension of
    // imageName matters: the refusal test below expects an error for one that is not known.
    Bytes Build(const std::string& imageText, const std::string& pageSize = "128", bool erase = false,
                const std::string& keys = "", bool uncrypted = false, const std::string& imageName = "image.hex")
    {
        TProgramStreamOptions options;
        options.ConfigFile = Config(pageSize, keys);
        options.ImageFile = dir.Write(imageName, imageText);
        options.Erase = erase;
        options.Uncrypted = uncrypted;
        TMemoryStream stream;
        core.BuildProgramStream(reader, options, stream);
        return stream.Bytes();
    }

    // Turns the outcome into text, so a build that wrongly succeeds shows up as "no error" in the
    // comparison.
    std::string BuildError(const std::string& imageText, const std::string& pageSize = "128")
    {
        try {
            Build(imageText, pageSize);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "no error";
    }

    TempDir dir;
    TRijndael aes;
    TLoaderACore core;
    THEXfile reader;
};

} // namespace

TEST_F(StreamTest, CommandsOfEveryChunkKind)
{
    struct Case {
        const char* name;
        std::string image;
        bool erase;
        std::vector<Cmd> expected;
    };
    const std::string at8000 = IntelRecords(0x8000, Pattern(300)) + IntelEnd;
    const std::string at8030 = IntelRecords(0x8030, Pattern(300)) + IntelEnd;
    const std::string gapToTop = IntelRecords(0x8000, Pattern(128)) + IntelRecords(0xFFE0, Pattern(32)) + IntelEnd;
    // Laid out by hand: one row a case, its commands in stream order.
    // clang-format off
    const Case cases[] = {
        {"At8000", at8000, false,
         {{3, 0x8000, 128}, {4, 0x8000, 128}, {3, 0x8080, 128}, {4, 0x8080, 128}, {2, 0x8100, 44}, {3, 0x8100, 44},
          {4, 0x8100, 44}, {5, 0x8100, 44}, {7, 0x8100, 44}}},
        {"At8000Erased", at8000, true,
         {{3, 0x8000, 128}, {4, 0x8000, 128}, {3, 0x8080, 128}, {4, 0x8080, 128}, {3, 0x8100, 44}, {4, 0x8100, 44},
          {5, 0x8100, 44}, {7, 0x8100, 44}}},
        {"At8030", at8030, false,
         {{2, 0x8000, 80}, {3, 0x8030, 80}, {4, 0x8030, 80}, {3, 0x8080, 128}, {4, 0x8080, 128}, {2, 0x8100, 92},
          {3, 0x8100, 92}, {4, 0x8100, 92}, {5, 0x8100, 92}, {7, 0x8100, 92}}},
        // The closing address 0x10000 goes out as its low 16 bits.
        {"GapToTopOfMemory", gapToTop, false,
         {{3, 0x8000, 128}, {4, 0x8000, 128}, {2, 0xFF80, 32}, {3, 0xFFE0, 32}, {4, 0xFFE0, 32}, {5, 0x0000, 0},
          {7, 0x0000, 0}}},
        {"LastChunkFillsItsPage", IntelRecords(0x8000, Pattern(256)) + IntelEnd, false,
         {{3, 0x8000, 128}, {4, 0x8000, 128}, {3, 0x8080, 128}, {4, 0x8080, 128}, {5, 0x8100, 0}, {7, 0x8100, 0}}},
        {"GapInsidePage", IntelRecords(0x8000, Pattern(64)) + IntelRecords(0x8050, Pattern(48)) + IntelEnd, false,
         {{2, 0x8000, 64}, {3, 0x8000, 64}, {4, 0x8000, 64}, {2, 0x8000, 48}, {3, 0x8050, 48}, {4, 0x8050, 48},
          {5, 0x8080, 0}, {7, 0x8080, 0}}},
        {"GapWhereAChunkEnded", IntelRecords(0x8000, Pattern(256)) + IntelRecords(0x9000, Pattern(100)) + IntelEnd, false,
         {{3, 0x8000, 128}, {4, 0x8000, 128}, {3, 0x8080, 128}, {4, 0x8080, 128}, {2, 0x9000, 100}, {3, 0x9000, 100},
          {4, 0x9000, 100}, {5, 0x9000, 100}, {7, 0x9000, 100}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Commands(PlainRecords(Build(c.image, "128", c.erase))), c.expected);
    }
}

TEST_F(StreamTest, PayloadsCarryTheImageAndSRecordsGiveTheSameStream)
{
    const Bytes image = Pattern(300, 5);
    const std::vector<Record> intel = PlainRecords(Build(IntelRecords(0x8030, image) + IntelEnd));
    Bytes written;
    for (const Record& r : intel) {
        EXPECT_EQ(r.signature, Hex("5AA5C33C"));
        if (r.command == 3) {
            EXPECT_TRUE(r.zeroAfterPayload);
            written.insert(written.end(), r.payload.begin(), r.payload.end());
        }
    }
    EXPECT_EQ(written, image);

    const std::vector<Record> srec =
        PlainRecords(Build(SRecords(0x8030, image, 20) + SEnd, "128", false, "", false, "image.S19"));
    EXPECT_EQ(Commands(srec), Commands(intel));
}

TEST_F(StreamTest, RefusesWhatAPacketCannotCarry)
{
    struct Case {
        const char* name;
        std::string image;
        std::string pageSize;
        std::string error;
    };
    const Case cases[] = {
        {"AboveSixteenBits", ":020000040001F9\n" + IntelRecords(0x0000, Pattern(16)) + IntelEnd, "128",
         "Data at $10000..$1000F does not fit a 16-bit packet address"},
        {"RunsPastFFFF", IntelLine(0, 0xFFF0, Pattern(32)) + "\n" + IntelEnd, "100",
         "Data at $FFF0..$1000F does not fit a 16-bit packet address"},
        {"NegativeAddress", IntelLine(4, 0, Hex("FFFF")) + "\n" + IntelLine(0, 0xFFF0, Pattern(4)) + "\n" + IntelEnd,
         "128", "Data at $FFFFFFF0..$FFFFFFF3 does not fit a 16-bit packet address"},
        {"ChunkTooLongForOnePacket", IntelRecords(0x0000, Pattern(65520), 240) + IntelEnd, "65536",
         "Data block of 65520 bytes at $0 does not fit one packet (at most 65510 bytes)"},
        {"PageSizeZero", IntelRecords(0x8000, Pattern(16)) + IntelEnd, "0", "Division by zero"},
        {"PageSizeNegative", IntelRecords(0x8000, Pattern(16)) + IntelEnd, "-128", "Range check error"},
        {"WrongExtension", "", "128", "Invalid file extension!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "WrongExtension") {
            try {
                Build(IntelEnd, c.pageSize, false, "", false, "image.mot");
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
            continue;
        }
        EXPECT_EQ(BuildError(c.image, c.pageSize), c.error);
    }

    // The largest payload a packet carries still builds.
    const std::vector<Record> largest =
        PlainRecords(Build(IntelRecords(0x0000, Pattern(65510), 240) + IntelEnd, "65536"));
    ASSERT_EQ(largest.size(), 5u);
    EXPECT_EQ(largest[1].command, 3);
    EXPECT_EQ(largest[1].payload.size(), 65510u);
}

// A damaged record would leave a hole in the device's flash, and a file without data would
// load with success and program nothing: both stop the build.
TEST_F(StreamTest, RefusesDamagedAndEmptyImages)
{
    std::string damaged = IntelRecords(0x8000, Pattern(64));
    damaged.replace(damaged.find(":10802000") + 3, 1, "9"); // the third record's address
    std::mt19937 random(7);
    std::string randomBytes(4096, '\0');
    for (char& c : randomBytes)
        c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string image;
        const char* imageName;
        std::string pageSize;
        std::string error; // after the file's name in double quotes
    };
    const Case cases[] = {
        {"DamagedRecordInTheMiddle", damaged + IntelEnd, "image.hex", "128",
         "Line 3 of the image file \"%\": wrong checksum (the bytes add up to 0x10, not 0)"},
        // Lines are counted as an editor counts them: blank ones and CR LF ends too.
        {"LineNumbersCountBlankLines",
         "\r\n; header\r\n" + SFour + "\r\n\r\nS107800" + std::string(1, '\0') + "DEADBEEF40\r\n", "image.S19", "128",
         "Line 5 of the image file \"%\": the byte 0x00 in column 8 is not a hexadecimal digit"},
        {"RandomBytes", randomBytes, "image.hex", "128", "Line 1 of the image file \"%\": "},
        // With no end record either, an empty file may be one cut off.
        {"EmptyFile", "", "image.hex", "128",
         "The image file \"%\" ends without an end record (type 01); the file may be cut off"},
        {"EmptyLines", "\n\r\n  \n\n", "image.hex", "128",
         "The image file \"%\" ends without an end record (type 01); the file may be cut off"},
        {"IntelCutOff", IntelRecords(0x8000, Pattern(64)), "image.hex", "128",
         "The image file \"%\" ends without an end record (type 01); the file may be cut off"},
        {"SRecordsCutOff", SRecords(0x8000, Pattern(64)), "image.s19", "128",
         "The image file \"%\" ends without a termination record (S7, S8 or S9); the file may be cut off"},
        {"EndRecordOnly", IntelEnd + "\n", "image.hex", "128", "The image file \"%\" holds no data records"},
        {"HeaderAndEndOnly", SLine(0, 0, Hex("4844")) + "\n" + SEnd + "\n", "image.s19", "128",
         "The image file \"%\" holds no data records"},
        {"PageSizeZeroWithoutData", IntelEnd, "image.hex", "0", "The image file \"%\" holds no data records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.error;
        expected.replace(expected.find('%'), 1, dir.Path(c.imageName));
        try {
            Build(c.image, c.pageSize, false, "", false, c.imageName);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // Random bytes fail on their first line, with whatever that line holds.
            EXPECT_EQ(e.Message().substr(0, expected.size()), expected);
        }
    }
}

TEST_F(StreamTest, EncryptedStreamDecryptsWithOpenSslOverOneChain)
{
    const std::string image = IntelRecords(0x8030, Pattern(300, 9)) + IntelEnd;
    // The plain build serves as the reference for the encrypted one, packet by packet.
    const std::vector<Record> plain = PlainRecords(Build(image));
    const Bytes encrypted = Build(image, "128", false, KeyLines);

    const std::vector<RawPacket> packets = SplitStream(encrypted);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the plain
    // count.
    ASSERT_EQ(packets.size(), plain.size());
    for (const RawPacket& p : packets)
        EXPECT_TRUE(p.crcOk);
    // With all three keys given, the reference packs their 36 bytes, in the order KEY1, KEY2,
    // KEY3, and the whole result is the cipher key.
    const Bytes key = PackedKeyReference(Hex(Key1Hex + Key2Hex + Key3Hex));
    const std::vector<Bytes> bodies = DecryptBodies(packets, key, Hex(IvHex));
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        const Record r = ReadRecord(bodies[i]);
        EXPECT_EQ(r.signature, Hex("5AA5C33C"));
        // Fields and payload are compared instead of whole bodies, since the random padding may
        // differ between two builds.
        EXPECT_EQ(Commands({r}), Commands({plain[i]}));
        EXPECT_EQ(r.payload, plain[i].payload);
    }

    // The same build asked for a plain stream, with the key in the file.
    EXPECT_EQ(Commands(PlainRecords(Build(image, "128", false, KeyLines, true))), Commands(plain));
}

TEST_F(StreamTest, BuildingTwiceGivesTheSameCommands)
{
    const std::string image = IntelRecords(0x8000, Pattern(300)) + IntelEnd;
    // Both builds use the same core and reader, so an image, address or piece left over from one
    // would change the commands of the other.
    EXPECT_EQ(Commands(PlainRecords(Build(image))), Commands(PlainRecords(Build(image))));
}

namespace {

// The block is 8 key bytes, 5 bytes of FF and a final protection byte.
struct ProtectionCase {
    const char* name;
    TProtectionSettings settings;
    int optionByte;
    std::string block; // 14 bytes in hex
};

// Gives all key texts a valid value before applying the change, so a case states only what it is
// about. The parameter is a plain function pointer, so the lambdas passed in cannot capture
// anything.
TProtectionSettings With(void (*change)(TProtectionSettings&))
{
    TProtectionSettings s;
    for (size_t k = 0; k < s.KeyTexts.size(); ++k)
        s.KeyTexts[k] = "FF";
    change(s);
    return s;
}

} // namespace

TEST_F(StreamTest, ProtectionOptionByteAndBlock)
{
    const std::string ff8 = "FFFFFFFFFFFFFFFF", ff5 = "FFFFFFFFFF";
    const ProtectionCase cases[] = {
        {"InitialStates", With([](TProtectionSettings&) {}), 0x3E, ff8 + ff5 + "FF"},
        {"ProtectionItem4", With([](TProtectionSettings& s) { s.ProtectionEnable = true; }), 0x3E, ff8 + ff5 + "A7"},
        {"ProtectionItem4Closed", With([](TProtectionSettings& s) {
             s.ProtectionEnable = true;
             s.OpenUnprotected = false;
         }),
         0x3E, ff8 + ff5 + "27"},
        {"ProtectionItem0", With([](TProtectionSettings& s) { s.ProtectionEnable = true, s.BlockIndex = 0; }), 0x3E,
         ff8 + ff5 + "87"},
        {"ProtectionItem7Closed",
         With([](TProtectionSettings& s) { s.ProtectionEnable = true, s.BlockIndex = 7, s.OpenUnprotected = false; }),
         0x3E, ff8 + ff5 + "3F"},
        {"OnlyClosed", With([](TProtectionSettings& s) { s.OpenUnprotected = false; }), 0x3E, ff8 + ff5 + "7F"},
        {"AllThreeOptionBoxes", With([](TProtectionSettings& s) {
             s.EnableTempUnsec = true, s.EnableSecurity = true;
             s.KeyTexts = {"01", "23", "45", "67", "89", "ab", "Cd", "E"};
         }),
         0xBF, "0123456789ABCD0E" + ff5 + "FF"},
        {"NoRedirection", With([](TProtectionSettings& s) { s.EnableRedir = false; }), 0x7E, ff8 + ff5 + "FF"},
        // The key edits count only with temporary unprotection allowed.
        {"KeysIgnoredWithoutTempUnsec", With([](TProtectionSettings& s) { s.KeyTexts[0] = "zz"; }), 0x3E,
         ff8 + ff5 + "FF"},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        core.BuildProtectionStream(Config("128"), false, c.settings, stream);
        const std::vector<Record> r = PlainRecords(stream.Bytes());
        ASSERT_EQ(Commands(r),
                  (std::vector<Cmd>{{2, 0xFF80, 1},
                                    {3, 0xFFBF, 1},
                                    {4, 0xFFBF, 1},
                                    {2, 0xFF80, 14},
                                    {3, 0xFFB0, 14},
                                    {4, 0xFFB0, 14},
                                    {7, 0xFFB0, 14}}));
        EXPECT_EQ(r[1].payload, Bytes{static_cast<uint8_t>(c.optionByte)});
        EXPECT_EQ(r[4].payload, Hex(c.block));
    }
}

TEST_F(StreamTest, ProtectionPageStartsFollowThePageSize)
{
    // The page start is the address rounded down to a multiple of the page size: with 32, both
    // 0xFFBF and 0xFFB0 give 0xFFA0. The two addresses lie in the same 16 bytes, so one expected
    // value serves both for each size listed.
    const std::pair<const char*, int> cases[] = {{"512", 0xFE00}, {"256", 0xFF00}, {"128", 0xFF80},
                                                 {"64", 0xFF80},  {"32", 0xFFA0},  {"16", 0xFFB0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TMemoryStream stream;
        core.BuildProtectionStream(Config(c.first), false, TProtectionSettings{}, stream);
        const std::vector<Record> r = PlainRecords(stream.Bytes());
        ASSERT_EQ(r.size(), 7u);
        EXPECT_EQ(r[0].address, c.second);
        EXPECT_EQ(r[3].address, c.second);
    }
}

TEST_F(StreamTest, ProtectionFailures)
{
    struct Case {
        const char* name;
        std::string pageSize;
        TProtectionSettings settings;
        std::string error;
        size_t packetsBefore;
    };
    const Case cases[] = {
        {"PageSizeZero", "0", TProtectionSettings{}, "Division by zero", 0},
        {"BadKeyText", "128", With([](TProtectionSettings& s) { s.EnableTempUnsec = true, s.KeyTexts[3] = "G1"; }),
         "'$G1' is not a valid integer value", 3},
        {"EmptyKeyText", "128", With([](TProtectionSettings& s) { s.EnableTempUnsec = true, s.KeyTexts[7] = ""; }),
         "'$' is not a valid integer value", 3},
        {"NoBlockItem", "128", With([](TProtectionSettings& s) { s.ProtectionEnable = true, s.BlockIndex = -1; }),
         "Range check error", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        try {
            core.BuildProtectionStream(Config(c.pageSize), false, c.settings, stream);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(SplitStream(stream.Bytes()).size(), c.packetsBefore);
    }
}

// The protection stream takes its own plain-or-encrypted choice, whatever a program build
// before it asked for.
TEST_F(StreamTest, ProtectionEncryptionFollowsItsOwnArgument)
{
    // Leaves the core with a plain build as its last request, which the next call must not inherit
    // although it uses the same keys.
    Build(IntelRecords(0x8000, Pattern(16)) + IntelEnd, "128", false, KeyLines, true);
    TMemoryStream encrypted;
    core.BuildProtectionStream(Config("128", KeyLines), false, TProtectionSettings{}, encrypted);
    const std::vector<RawPacket> packets = SplitStream(encrypted.Bytes());
    ASSERT_EQ(packets.size(), 7u);
    const std::vector<Bytes> bodies =
        DecryptBodies(packets, PackedKeyReference(Hex(Key1Hex + Key2Hex + Key3Hex)), Hex(IvHex));
    // A readable signature in the first body confirms key and initial vector; the last body
    // confirms that the chain ran unbroken through all seven packets.
    EXPECT_EQ(ReadRecord(bodies[0]).signature, Hex("5AA5C33C"));
    EXPECT_EQ(ReadRecord(bodies[1]).payload, Bytes{0x3E});
    EXPECT_EQ(ReadRecord(bodies[6]).command, 7);

    TMemoryStream plain;
    // Same configuration with the keys still in the file; only the argument differs, and the
    // packets can be read without decryption.
    core.BuildProtectionStream(Config("128", KeyLines), true, TProtectionSettings{}, plain);
    EXPECT_EQ(Commands(PlainRecords(plain.Bytes()))[1], (Cmd{3, 0xFFBF, 1}));
}
