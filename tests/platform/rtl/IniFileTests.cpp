/*
 * Checks TIniFile as an editor of text that people also write by hand: a write may change its own
 * entry and nothing else, and a read must give back what was written. One table compares whole
 * texts before and after some writes, another reads single lines, and a random run joins both
 * directions. All of these work in memory through SetText and Text; only the last test touches the
 * disk.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "RtlTestSupport.h"

namespace {

struct TWrite {
    const char* section;
    const char* name;
    std::string value;
};

// The writes are applied in order to one TIniFile. The name becomes part of the test's name, so it
// must be unique and hold letters, digits or underscores only.
struct EditCase {
    const char* name;
    std::string before;
    std::vector<TWrite> writes;
    std::string after;
};

class IniFileEdits : public testing::TestWithParam<EditCase> {};

TEST_P(IniFileEdits, ChangeOnlyTheEntriesWritten)
{
    const EditCase& c = GetParam();
    TIniFile ini;
    ini.SetText(c.before);
    for (const TWrite& w : c.writes)
        ini.WriteString(w.section, w.name, w.value);
    EXPECT_EQ(ini.Text(), c.after);
}

// A line is rewritten only if its value, once quotes are taken off, differs as text. Writing abc
// over "abc" leaves the line alone, but writing 5 over +5 changes it, though the numbers are
// equal. Quotes are added just where the bare text would read back differently: for a blank in
// front, an outer pair of quotes, or a semicolon after a blank. A comma, a backslash or a quote
// inside needs none.
const EditCase EditCases[] = {
    {"CommentsUnknownLinesAndOrderStay",
     "; bench settings\n[ComPorts]\n# the lab's adapter\nCOM5=/dev/ttyUSB3 ; FTDI\nnot an entry\n\n"
     "[TfrmMain]\nWidth=653\n; keep me\nComPort1.Baud=9600\n",
     {{"TfrmMain", "comport1.baud", "115200"}, {"TfrmMain", "Width", "653"}},
     "; bench settings\n[ComPorts]\n# the lab's adapter\nCOM5=/dev/ttyUSB3 ; FTDI\nnot an entry\n\n"
     "[TfrmMain]\nWidth=653\n; keep me\nComPort1.Baud=115200\n"},
    {"ValueChangesBetweenItsBlanksAndComment",
     "[S]\n  Baud = 9600   ; fast\n",
     {{"S", "Baud", "57600"}},
     "[S]\n  Baud = 57600   ; fast\n"},
    {"SameTextLeavesTheLineAsWritten",
     "[S]\nName = \"abc\"\nLeft=+5\n",
     {{"S", "NAME", "abc"}, {"S", "Left", "5"}},
     "[S]\nName = \"abc\"\nLeft=5\n"},
    {"NewEntryAfterTheLastEntryOfItsSection",
     "[A]\nx=1\n\n; about B\n[B]\ny=2\n",
     {{"a", "z", "3"}},
     "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
    {"NewEntryInAnEmptySection", "[A]\n[B]\n", {{"A", "x", "1"}}, "[A]\nx=1\n[B]\n"},
    {"NewSectionAtTheEndSetOff", "[A]\nx=1", {{"B", "y", "2"}, {"B", "z", "3"}}, "[A]\nx=1\n\n[B]\ny=2\nz=3\n"},
    {"EmptyFile", "", {{"S", "a", "1"}}, "[S]\na=1\n"},
    {"CrLfStaysCrLf", "[A]\r\nx=1\r\n", {{"A", "x", "5"}, {"A", "y", "2"}}, "[A]\r\nx=5\r\ny=2\r\n"},
    {"NamesIgnoreCaseAndKeepTheirSpelling",
     "[tfrmmain]\nLEFT=1\n",
     {{"TfrmMain", "Left", "2"}},
     "[tfrmmain]\nLEFT=2\n"},
    {"ByteOrderMark", "\xEF\xBB\xBF[S]\na=1\n", {{"S", "a", "2"}}, "\xEF\xBB\xBF[S]\na=2\n"},
    {"CommentedEntryIsNoEntry", "[S]\n;a=1\n#a=2\n", {{"S", "a", "3"}}, "[S]\na=3\n;a=1\n#a=2\n"},
    {"FirstOfTwoEntriesCounts", "[S]\na=1\n[S]\na=2\n", {{"S", "a", "3"}}, "[S]\na=3\n[S]\na=2\n"},
    {"ValuesAreWrittenAsTheyAreOrInQuotes",
     "",
     {{"S", "Font", "Mono,11"},
      {"S", "Path", "C:\\new\\a\"b"},
      {"S", "Lead", " x"},
      {"S", "Quoted", "\"q\""},
      {"S", "Semi", "a ;b"},
      {"S", "Bytes", "caf\xE9.bin"}},
     "[S]\nFont=Mono,11\nPath=C:\\new\\a\"b\nLead=\" x\"\nQuoted=\"\"q\"\"\nSemi=\"a ;b\"\nBytes=caf\xE9.bin\n"},
    {"QuotesInTheCommentAfterAValueStay",
     "[S]\nName=\"x\" ; say \"hi\"\n",
     {{"S", "Name", " y"}},
     "[S]\nName=\" y\" ; say \"hi\"\n"},
};

INSTANTIATE_TEST_SUITE_P(Texts, IniFileEdits, testing::ValuesIn(EditCases),
                         [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(IniFile, ReadsValuesAsWrittenByHandOrByTheSettingsFiles)
{
    // A semicolon starts a comment only after a blank or tab, so x;y is a whole value. Quotes come
    // off only if the closing one ends the value or is followed by such a comment; in "x" y they
    // belong to the value. The value column is ignored where found is false.
    const struct {
        std::string line;
        bool found;
        std::string value;
    } cases[] = {
        {"a=plain", true, "plain"},
        {"A =  spaced out  ", true, "spaced out"},
        {"a=/dev/pts/7 ; trailing comment", true, "/dev/pts/7"},
        {"a=x\t; after a tab", true, "x"},
        {"a= ; only a comment", true, ""},
        {"a=x;y", true, "x;y"},
        {"a=\"x;y\" ; comment", true, "x;y"},
        {"a=\"x\" ; say \"hi\"", true, "x"},
        {"a=\"\xC3\xBC name, with comma\"", true, "\xC3\xBC name, with comma"},
        {"a=\"DejaVu Sans,8,-1,5,50,0,0,0,0,0\"", true, "DejaVu Sans,8,-1,5,50,0,0,0,0,0"},
        {"a=x, y", true, "x, y"},
        {"a=\" lead\"", true, " lead"},
        {"a=\"\"", true, ""},
        {"a=\"\"q\"\"", true, "\"q\""},
        {"a=\"x\" y", true, "\"x\" y"},
        {"a=\"x\";y", true, "\"x\";y"},
        {"a=\"unclosed", true, "\"unclosed"},
        {"a=\"", true, "\""},
        // Backslashes are part of the value.
        {"a=/tmp/back\\slash.bin", true, "/tmp/back\\slash.bin"},
        {"a=C:\\new\\temp.bin", true, "C:\\new\\temp.bin"},
        {"a=\\\\server\\share\\fw.bin", true, "\\\\server\\share\\fw.bin"},
        {"a=C:\\\\dir\\\\\\\"q\\\" x", true, "C:\\\\dir\\\\\\\"q\\\" x"},
        {"a=a\\tb\\x41", true, "a\\tb\\x41"},
        {"a=@@at", true, "@@at"},
        {"a=caf\xE9 \xFF.bin", true, "caf\xE9 \xFF.bin"},
        {"a=", true, ""},
        {"a=b=c", true, "b=c"},
        {";a=1", false, ""},
        {"#a=1", false, ""},
        {"a", false, ""},
        {"[T]\na=1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TIniFile ini;
        // The line goes in as it is, so the last case can open a section T of its own. Its entry
        // must then not be found in S.
        ini.SetText("[S]\n" + c.line + "\n");
        // A failed read must leave the caller's variable alone, so that a default put there
        // beforehand survives.
        std::string value = "untouched";
        EXPECT_EQ(ini.ReadString("s", "A", value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
    }
}

// Every value the program writes reads back the same, in a new entry and in place of one
// that a comment with quotes follows; a value that no line can give back is refused and the
// file stays as it was.
TEST(IniFile, WrittenValuesReadBackTheSame)
{
    // Values made of the characters that quoting, comments and line ends turn on.
    const char alphabet[] = {' ', '\t', '"', ';', '=', '\\', '#', '[', 'a', '\xE9', '\0', '\n', '\r'};
    // Matches the one sequence within a line that can't be stored. For the value a" ;b, bare text
    // would end at the comment, and in quotes the inner quote followed by a semicolon would look
    // like the end of the value.
    const std::regex quoteBeforeComment("\"[ \t]+;");
    // The fixed seed and the plain remainder, with no library distribution, give the same values
    // on each run and platform, so a failure can be repeated.
    std::mt19937 random(20240517);
    // The second text has a quoted comment ending in a semicolon, which a search for the last
    // quote or semicolon would trip over, and the same key in another section.
    const std::string before[] = {"", "[S]\nkey = old ; note \"x\" ;\n[T]\nkey=t\n"};
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 0 to 7, so the empty value is covered too.
        std::string value(random() % 8, ' ');
        for (char& c : value)
            c = alphabet[random() % sizeof alphabet];
        const bool writable =
            value.find_first_of("\r\n") == std::string::npos && !std::regex_search(value, quoteBeforeComment);
        for (const std::string& text : before) {
            SCOPED_TRACE(testing::PrintToString(value) + " into " + testing::PrintToString(text));
            TIniFile ini;
            ini.SetText(text);
            ASSERT_EQ(ini.WriteString("S", "key", value), writable);
            if (!writable) {
                ASSERT_EQ(ini.Text(), text);
                continue;
            }
            std::string read;
            ASSERT_TRUE(ini.ReadString("S", "key", read));
            ASSERT_EQ(read, value);
            // The lines around it keep their meaning.
            ASSERT_TRUE(ini.WriteString("S", "next", "1"));
            ASSERT_TRUE(ini.ReadString("S", "key", read));
            ASSERT_EQ(read, value);
            if (!text.empty()) {
                ASSERT_TRUE(ini.ReadString("T", "key", read));
                ASSERT_EQ(read, "t");
            }
        }
    }
}

TEST(IniFile, MissingFileIsEmptyAndOneThatCannotBeReadRaises)
{
    rtltest::ScopedTempDir dir;
    TIniFile ini;
    ini.LoadFromFile(dir.Path("missing.ini"));
    EXPECT_EQ(ini.Text(), "");
    // The target is relative to the link's own folder and does not exist. Loading through such a
    // link counts as a missing file, not as an error.
    ASSERT_EQ(::symlink("gone.ini", dir.Path("dangling.ini").c_str()), 0);
    ini.LoadFromFile(dir.Path("dangling.ini"));
    EXPECT_EQ(ini.Text(), "");
    EXPECT_THROW(ini.LoadFromFile(dir.Path("")), EFOpenError);

    ini.WriteString("S", "a", "1");
    // Saving has to write through the link and create its target. Putting a new file in the link's
    // place would leave gone.ini missing.
    ini.SaveToFile(dir.Path("dangling.ini"));
    EXPECT_EQ(rtltest::ReadAll(dir.Path("gone.ini")), "[S]\na=1\n") << "saved through the link";
}

} // namespace
