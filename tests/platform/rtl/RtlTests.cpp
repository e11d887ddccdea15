/*
 * Checks the rtl layer through its public calls: text to number conversion, checked arithmetic,
 * line splitting, reading and saving files, the random sequence and message reporting. One table
 * of texts feeds both the string list and the block-wise file reader, so the two must agree on
 * what a line is. Tests that create files work in a temporary folder that is removed afterwards.
 * The random generator and the message handler are shared state, so a test resets the one before
 * drawing from it and puts the other back after replacing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/Checked.h"
#include "rtl/Classes.h"
#include "rtl/Dialogs.h"
#include "rtl/Files.h"
#include "rtl/Guard.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"
#include "RtlTestSupport.h"

namespace {

using rtltest::ReadAll;
using rtltest::ScopedTempDir;

struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

// The limits differ by notation: a decimal must fit a signed 32-bit value, while hexadecimal may
// fill all 32 bits and is then read as signed, so $FFFFFFFF gives -1 and $100000000 fails. Leading
// spaces are skipped, but a leading tab or a trailing space makes the text invalid.
TEST(StrToInt, SyntaxAndLimits)
{
    // text, converts, value
    const IntCase cases[] = {
        {"0", true, 0},
        {"128", true, 128},
        {"+5", true, 5},
        {"-17", true, -17},
        {"  42", true, 42},
        {"$80", true, 128},
        {"0x80", true, 128},
        {"0X1f", true, 31},
        {"x11", true, 17},
        {"X11", true, 17},
        {"$ff", true, 255},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"1a", false, 0},
        {"12 ", false, 0},
        {"\t12", false, 0},
        {"$1G", false, 0},
        {"--1", false, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            EXPECT_EQ(value, 12345) << "a failed conversion leaves the value";
            // Caught by hand because the text matters too: it quotes the input unchanged, so "12 "
            // must come back with its trailing space inside the quotes.
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
            }
        }
    }
}

TEST(Exceptions, FixedTexts)
{
    EXPECT_EQ(ERangeError().Message(), "Range check error");
    EXPECT_EQ(EIntOverflow().Message(), "Integer overflow");
    EXPECT_EQ(EDivByZero().Message(), "Division by zero");
    EXPECT_EQ(EFOpenError("a.hex", "No such file or directory").Message(),
              "Cannot open file \"a.hex\". No such file or directory");
    EXPECT_EQ(EFCreateError("o.bin", "Permission denied").Message(), "Cannot create file \"o.bin\". Permission denied");
    EXPECT_THROW(Abort(), EAbort);
}

TEST(Checked, OverflowDivisionAndRange)
{
    EXPECT_EQ(rtl::Add(2147483646, 1), 2147483647);
    EXPECT_THROW(rtl::Add(2147483647, 1), EIntOverflow);
    // The product is 2 to the power 32, whose low 32 bits are all zero: a wrapped result would
    // pass for a plain 0.
    EXPECT_THROW(rtl::Mul(65536, 65536), EIntOverflow);
    // The quotient would be 2147483648, one more than an int32_t holds, so this division overflows
    // although the divisor is not zero.
    EXPECT_THROW(rtl::Div(INT32_MIN, -1), EIntOverflow);
    EXPECT_THROW(rtl::Div(5, 0), EDivByZero);
    EXPECT_THROW(rtl::Mod(5, 0), EDivByZero);
    // Division cuts towards zero and the remainder takes the sign of the dividend: -3 * 2 + -1
    // gives -7 again.
    EXPECT_EQ(rtl::Div(-7, 2), -3);
    EXPECT_EQ(rtl::Mod(-7, 2), -1);
    EXPECT_EQ(rtl::ToByte(255), 255);
    EXPECT_THROW(rtl::ToByte(256), ERangeError);
    EXPECT_THROW(rtl::ToByte(-1), ERangeError);
    EXPECT_THROW(rtl::CheckIndex(3, 3), ERangeError);
}

TEST(TextHelpers, ExtensionAndCase)
{
    EXPECT_EQ(ExtractFileExt("/a.b/image.Hex"), ".Hex");
    EXPECT_EQ(ExtractFileExt("/a.b/image"), "");
    EXPECT_EQ(ExtractFileExt("image."), ".");
    EXPECT_EQ(UpperCase("abc.s19"), "ABC.S19");
}

// The last two pairs differ in just the bit 0x20, as 'A' and 'a' do: '@' is 0x40 and '`' is 0x60,
// and 0xC4 and 0xE4 are as far apart. Folding by that bit without checking for a letter would call
// them equal.
TEST(TextHelpers, SameTextFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameTextAscii("ComPort1.Baud", "COMPORT1.baud"));
    EXPECT_TRUE(SameTextAscii("", ""));
    EXPECT_FALSE(SameTextAscii("Baud", "Bau"));
    // '@' and '`' sit next to the letters; bytes outside ASCII keep their case.
    EXPECT_FALSE(SameTextAscii("@", "`"));
    EXPECT_FALSE(SameTextAscii("\xC4", "\xE4"));
}

TEST(TextHelpers, HexDigitOfEveryByte)
{
    const std::string upper = "0123456789ABCDEF", lower = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // npos is the largest size_t, so the smaller result is the position found in either
        // string. 'b' is found at 11 in lower alone, '7' at 7 in both, and a byte found in neither
        // leaves npos, for which -1 is expected.
        const size_t at = std::min(upper.find(c), lower.find(c));
        EXPECT_EQ(HexDigit(c), at == std::string::npos ? -1 : static_cast<int>(at)) << "byte " << b;
    }
}

struct LineCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class StringListLines : public testing::TestWithParam<LineCase> {};

TEST_P(StringListLines, SplitsAtEveryKindOfLineEnd)
{
    const LineCase& c = GetParam();
    TStringList list;
    list.SetText(c.text);
    ASSERT_EQ(list.Count(), static_cast<int32_t>(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_EQ(list[static_cast<int32_t>(i)], c.lines[i]) << "line " << i;
    // Backwards too: the lookup must not depend on reading in order.
    for (size_t i = c.lines.size(); i-- > 0;)
        EXPECT_EQ(list[static_cast<int32_t>(i)], c.lines[i]) << "line " << i << " read backwards";
}

// A file read a block at a time gives the lines of the same text in a string list, also when
// a block ends inside a line or between the CR and the LF of a line end.
TEST_P(StringListLines, FileLineReaderGivesTheSameLinesWhateverItsBlockSize)
{
    const LineCase& c = GetParam();
    ScopedTempDir dir;
    const std::string path = dir.Path("lines.txt");
    rtltest::WriteText(path, c.text);
    // Size 1 puts each CR and its LF in different blocks. Size 2 does so for "a=1\r\nB=2", which
    // is cut into "a=", "1\r", "\nB" and so on; the pair must still count as one line end.
    for (const size_t blockSize : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, TFileLineReader::DefaultBlockSize}) {
        SCOPED_TRACE(blockSize);
        TFileLineReader reader(path, blockSize);
        std::vector<std::string> lines;
        for (std::string_view line; reader.ReadLine(line);)
            lines.emplace_back(line);
        EXPECT_EQ(lines, c.lines);
        std::string_view after;
        EXPECT_FALSE(reader.ReadLine(after)) << "the end stays the end";
    }
}

// A CR directly followed by an LF is one line end; in other orders each character ends a line by
// itself. So "a\r\r\nb" has one empty line between a and b, and "\r\n\r\n\n\r" holds four ends and
// four empty lines. The text with a NUL is built with its length, as it would otherwise stop at
// that byte.
std::vector<LineCase> LineCases()
{
    std::vector<LineCase> cases = {
        {"Empty", "", {}},
        {"OneLineWithoutEnd", "abc", {"abc"}},
        {"FinalEndOpensNoLine", "x\n", {"x"}},
        {"Mixed", "a=1\r\nB=2\rc\n\nb=3", {"a=1", "B=2", "c", "", "b=3"}},
        {"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        {"LfCr", "a\n\rb\r", {"a", "", "b"}},
        {"OnlyLineEnds", "\r\n\r\n\n\r", {"", "", "", ""}},
        {"NulKeptInLine", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    };
    // More lines than one index entry covers, each of its own length.
    LineCase many{"ManyLines", "", {}};
    for (int i = 0; i < 100; ++i) {
        many.lines.push_back(std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26)));
        many.text += many.lines.back() + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    cases.push_back(many);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, StringListLines, testing::ValuesIn(LineCases()),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(StringList, ValuesAddAndRange)
{
    TStringList list;
    list.SetText("a=1\r\nB=2\rc\n\nb=3");
    EXPECT_EQ(list.Values("b"), "2") << "names ignore case; the first line counts";
    EXPECT_EQ(list.IndexOfName("C"), -1) << "a line without '=' defines no name";
    EXPECT_THROW(list.Strings(5), ERangeError);
    EXPECT_THROW(list.Strings(-1), ERangeError);

    list.Add("d=4");
    list.Add("e\r\nf");
    ASSERT_EQ(list.Count(), 8) << "a line end inside an added line starts a new line";
    EXPECT_EQ(list[4], "b=3") << "the last line of the text keeps its own end";
    EXPECT_EQ(list.Values("D"), "4");
    EXPECT_EQ(list[7], "f");
}

TEST(StringList, MissingFileRaisesOpenError)
{
    TStringList list;
    try {
        list.LoadFromFile("/nonexistent/dir/cfg.txt");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot open file \"/nonexistent/dir/cfg.txt\". ", 0), 0u);
    }
}

// Reading such a file would block (a FIFO without a writer) or never end (a device).
TEST(StringList, RefusesWhatIsNotARegularFileBeforeReading)
{
    ScopedTempDir dir;
    const std::string fifo = dir.Path("image.hex");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.Path("zero.hex").c_str()), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "It is a FIFO (named pipe), not a regular file"},
        {dir.Path("zero.hex"), "It is a character device, not a regular file"},
        {dir.Path(""), "It is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        TStringList list;
        try {
            list.LoadFromFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + c.path + "\". " + c.reason);
        }
        TMemoryStream stream;
        EXPECT_THROW(stream.LoadFromFile(c.path), EFOpenError) << c.path;
        EXPECT_THROW(TFileLineReader{c.path}, EFOpenError) << c.path;
    }
}

// Lines read from a file that another program cuts, extends or rewrites meanwhile would be a
// mixture of two files; the reading is refused at the end, before the last line.
TEST(FileLineReader, AFileThatChangesWhileItIsReadIsRefused)
{
    ScopedTempDir dir;
    const std::string path = dir.Path("image.hex");
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    // The text has 10 lines of 7 bytes and 90 of 8, 790 in all. Cut to 10, the file ends before
    // the 32 bytes already read, so nothing more comes; grown by 5, it is read to 795. A rewrite
    // in place keeps the size at 790, so the sizes cannot give it away and the reason names none.
    const struct {
        const char* name;
        std::function<void(int fd)> change;
        std::string reason;
    } cases[] = {
        {"Shrunk", [](int fd) { ASSERT_EQ(::ftruncate(fd, 10), 0); },
         "It changed while it was read: " + std::to_string(text.size()) + " bytes when opened, 32 read, 10 now"},
        {"Emptied", [](int fd) { ASSERT_EQ(::ftruncate(fd, 0), 0); },
         "It changed while it was read: " + std::to_string(text.size()) + " bytes when opened, 32 read, 0 now"},
        {"Grown", [&text](int fd) { ASSERT_EQ(::pwrite(fd, "more\n", 5, off_t(text.size())), 5); },
         "It changed while it was read: " + std::to_string(text.size()) + " bytes when opened, " +
             std::to_string(text.size() + 5) + " read, " + std::to_string(text.size() + 5) + " now"},
        {"RewrittenInPlace", [](int fd) { ASSERT_EQ(::pwrite(fd, "LINE", 4, 100), 4); },
         "It changed while it was read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtltest::WriteText(path, text);
        // Written long ago, so that a change now shows in its time stamp however coarse.
        const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        // Must come before the reader opens the file, or setting the time could itself count as a
        // change.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        TFileLineReader reader(path, 32);
        std::string_view line;
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_EQ(line, "line 0");
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        c.change(fd);
        ::close(fd);
        try {
            while (reader.ReadLine(line)) {
            }
            ADD_FAILURE() << "read to the end";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + c.reason);
        }
    }
}

TEST(MemoryStream, ReadWriteAndPosition)
{
    TMemoryStream s;
    const uint8_t bytes[] = {1, 2, 3, 4};
    s.Write(bytes, 4);
    EXPECT_EQ(s.Size(), 4);
    s.SetPosition(1);
    uint8_t out[8] = {};
    EXPECT_EQ(s.Read(out, 8), 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(s.Read(out, 1), 0);
}

TEST(MemoryStream, SaveReplacesWholeOrNotAtAll)
{
    ScopedTempDir dir;
    std::string path = dir.Path("out.bin");
    TMemoryStream s;
    s.Write(std::vector<uint8_t>{'n', 'e', 'w'});
    {
        std::ofstream(path) << "old content that is longer";
    }
    s.SaveToFile(path);
    EXPECT_EQ(ReadAll(path), "new");

    // A directory that cannot be written: the old file must stay and no temporary is left.
    std::string locked = dir.Path("locked");
    mkdir(locked.c_str(), 0700);
    std::string lockedFile = locked + "/out.bin";
    {
        std::ofstream(lockedFile) << "keep";
    }
    chmod(locked.c_str(), 0500);
    // Root passes the permission check, so for root the save would succeed and the case would
    // prove nothing.
    if (geteuid() != 0) {
        EXPECT_THROW(s.SaveToFile(lockedFile), EFCreateError);
        EXPECT_EQ(ReadAll(lockedFile), "keep");
    }
    chmod(locked.c_str(), 0700);

    EXPECT_THROW(s.SaveToFile(dir.Path("no/such/dir/out.bin")), EFCreateError);
    EXPECT_THROW(s.SaveToFile(""), EFCreateError);
}

TEST(MemoryStream, WriteFailureMidFileLeavesOldFile)
{
    // A file-size limit makes the write fail part-way, as a full disk would.
    ScopedTempDir dir;
    std::string path = dir.Path("out.bin");
    {
        std::ofstream(path) << "old";
    }
    TMemoryStream s;
    s.Write(std::vector<uint8_t>(4096, 7));

    bool failed = false;
    {
        // The limit lets 100 of the 4096 bytes through. It ends with this scope, before the
        // checks, so that test output written to a file is not cut as well; the flag carries the
        // outcome out.
        rtltest::TFileSizeLimit limit(100);
        try {
            s.SaveToFile(path);
        } catch (const EFCreateError& e) {
            failed = e.Message().rfind("Cannot create file \"" + path + "\". ", 0) == 0;
        }
    }

    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(dir.Entries().size(), 1u) << "no temporary file is left behind";
}

// The generator keeps its state between calls, so the reset comes first; without it the numbers
// would depend on what was drawn before.
TEST(Random, FixedSequenceInRange)
{
    rtl::ResetRandom();
    std::vector<int32_t> first;
    for (int i = 0; i < 64; ++i) {
        int32_t v = rtl::Random(256);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 256);
        first.push_back(v);
    }
    // The padding of every stream is drawn here: another sequence would change each stream built.
    const std::vector<int32_t> start = {225, 139, 100, 0, 242, 254, 138, 18, 150, 70, 19, 157};
    EXPECT_EQ(std::vector<int32_t>(first.begin(), first.begin() + start.size()), start);
    rtl::ResetRandom();
    for (int32_t v : first)
        EXPECT_EQ(rtl::Random(256), v);
}

TEST(Dialogs, HandlerSeesKindAndText)
{
    std::vector<std::pair<rtl::MessageKind, std::string>> seen;
    // The handler writes to a local vector, so the previous one has to be put back before the test
    // returns.
    auto previous = rtl::SetMessageHandler([&](rtl::MessageKind k, const std::string& t) { seen.emplace_back(k, t); });
    rtl::ShowMessage("Configuration file?");
    rtl::ShowError("Device not responce!");
    rtl::SetMessageHandler(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, rtl::MessageKind::Plain);
    EXPECT_EQ(seen[1].second, "Device not responce!");
}

} // namespace

namespace {

// Four runs give two messages: Abort returns false without a word, the action that ends normally
// returns true, and the two real errors each pass their text to the handler, be it an rtl
// exception or one of the standard library.
TEST(Guard, AbortIsSilentOtherExceptionsShowTheirText)
{
    std::vector<std::pair<rtl::MessageKind, std::string>> seen;
    auto previous = rtl::SetMessageHandler([&](rtl::MessageKind k, const std::string& t) { seen.emplace_back(k, t); });
    EXPECT_FALSE(rtl::RunGuarded([] { Abort(); }));
    EXPECT_FALSE(rtl::RunGuarded([] { throw ERangeError(); }));
    EXPECT_FALSE(rtl::RunGuarded([] { throw std::runtime_error("boom"); }));
    EXPECT_TRUE(rtl::RunGuarded([] {}));
    rtl::SetMessageHandler(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(rtl::MessageKind::Error, std::string("Range check error")));
    EXPECT_EQ(seen[1].second, "boom");
}

} // namespace
