#include <gtest/gtest.h>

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

const EditCase EditCases[] = {
    {"CommentsUnknownLinesAndOrderStay",
     "; bench settings\n[ComPorts]\n# the lab's adapter\nCOM5=/dev/ttyUSB3 ; FTDI\nnot an entry\n\n"
     "[TfrmMain]\nWidth=653\n; keep me\nComPort1.Baud=9600\n",
     {{"TfrmMain", "comport1.baud", "115200"}, {"TfrmMain", "Width", "653"}},
     "; bench settings\n[ComPorts]\n# the lab's adapter\nCOM5=/dev/ttyUSB3 ; FTDI\nnot an entry\n\n"
     "[TfrmMain]\nWidth=653\n; keep me\nComPort1.Baud=115200\n"},
    {"ValueChangesBetweenItsBlanksAndComment", "[S]\n  Baud = 9600   ; fast\n", {{"S", "Baud", "57600"}},
     "[S]\n  Baud = 57600   ; fast\n"},
    {"SameTextLeavesTheLineAsWritten", "[S]\nName = \"abc\"\nLeft=+5\n", {{"S", "NAME", "abc"}, {"S", "Left", "5"}},
     "[S]\nName = \"abc\"\nLeft=5\n"},
    {"NewEntryAfterTheLastEntryOfItsSection", "[A]\nx=1\n\n; about B\n[B]\ny=2\n", {{"a", "z", "3"}},
     "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
    {"NewEntryInAnEmptySection", "[A]\n[B]\n", {{"A", "x", "1"}}, "[A]\nx=1\n[B]\n"},
    {"NewSectionAtTheEndSetOff", "[A]\nx=1", {{"B", "y", "2"}, {"B", "z", "3"}}, "[A]\nx=1\n\n[B]\ny=2\nz=3\n"},
    {"EmptyFile", "", {{"S", "a", "1"}}, "[S]\na=1\n"},
    {"CrLfStaysCrLf", "[A]\r\nx=1\r\n", {{"A", "x", "5"}, {"A", "y", "2"}}, "[A]\r\nx=5\r\ny=2\r\n"},
    {"NamesIgnoreCaseAndKeepTheirSpelling", "[tfrmmain]\nLEFT=1\n", {{"TfrmMain", "Left", "2"}},
     "[tfrmmain]\nLEFT=2\n"},
    {"ByteOrderMark", "\xEF\xBB\xBF[S]\na=1\n", {{"S", "a", "2"}}, "\xEF\xBB\xBF[S]\na=2\n"},
    {"CommentedEntryIsNoEntry", "[S]\n;a=1\n#a=2\n", {{"S", "a", "3"}}, "[S]\na=3\n;a=1\n#a=2\n"},
    {"FirstOfTwoEntriesCounts", "[S]\na=1\n[S]\na=2\n", {{"S", "a", "3"}}, "[S]\na=3\n[S]\na=2\n"},
    {"ValuesThatNeedQuotesOrEscapes", "",
     {{"S", "Font", "Mono,11"}, {"S", "Path", "C:\\a\"b"}, {"S", "Lead", " x"}},
     "[S]\nFont=\"Mono,11\"\nPath=C:\\\\a\\\"b\nLead=\" x\"\n"},
};

INSTANTIATE_TEST_SUITE_P(Texts, IniFileEdits, testing::ValuesIn(EditCases),
                         [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(IniFile, ReadsValuesAsWrittenByHandOrByTheSettingsFiles)
{
    const struct {
        std::string line;
        bool found;
        std::string value;
    } cases[] = {
        {"a=plain", true, "plain"},
        {"A =  spaced out  ", true, "spaced out"},
        {"a=/dev/pts/7 ; trailing comment", true, "/dev/pts/7"},
        {"a=\"x;y\" ; comment", true, "x;y"},
        {"a=\"\xC3\xBC name, with comma\"", true, "\xC3\xBC name, with comma"},
        {"a=x, y", true, "x, y"},
        {"a=C:\\\\dir\\\\\\\"q\\\" x", true, "C:\\dir\\\"q\" x"},
        {"a=\" lead\"", true, " lead"},
        {"a=@@at", true, "@at"},
        {"a=a\\tb\\x1\\x63\x7F" "1", true, "a\tb\x01" "c\x7F" "1"},
        {"a=\\x41\\102\\xe9", true, "AB\xC3\xA9"},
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
        ini.SetText("[S]\n" + c.line + "\n");
        std::string value = "untouched";
        EXPECT_EQ(ini.ReadString("s", "A", value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
    }
}

// The right-hand texts are those the settings files written so far hold (QSettings' ini
// form): each value must come back from them unchanged, and be written the same way.
TEST(IniFile, ValuesKeepTheTextFormOfTheSettingsFiles)
{
    const struct {
        std::string value;
        std::string text;
    } cases[] = {
        {"57600", "57600"},
        {"", ""},
        {"True", "True"},
        {"/tmp/TERMINAL.CAP", "/tmp/TERMINAL.CAP"},
        {"\xC3\xBC name, with comma", "\"\xC3\xBC name, with comma\""},
        {"DejaVu Sans Mono,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1", "\"DejaVu Sans Mono,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\""},
        {"C:\\dir\\\"q\" x", "C:\\\\dir\\\\\\\"q\\\" x"},
        {" lead", "\" lead\""},
        {"@at", "@@at"},
        {"a=b", "\"a=b\""},
        {"a\tb\x01" "c\x7F" "1", "a\\tb\\x1\\x63\x7F" "1"},
        {std::string("\0" "1", 2), "\\0\\x31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TIniFile::EncodeValue(c.value), c.text);
        EXPECT_EQ(TIniFile::DecodeValue(c.text), c.value);
    }
}

TEST(IniFile, MissingFileIsEmptyAndOneThatCannotBeReadRaises)
{
    rtltest::ScopedTempDir dir;
    TIniFile ini;
    ini.LoadFromFile(dir.Path("missing.ini"));
    EXPECT_EQ(ini.Text(), "");
    ASSERT_EQ(::symlink("gone.ini", dir.Path("dangling.ini").c_str()), 0);
    ini.LoadFromFile(dir.Path("dangling.ini"));
    EXPECT_EQ(ini.Text(), "");
    EXPECT_THROW(ini.LoadFromFile(dir.Path("")), EFOpenError);

    ini.WriteString("S", "a", "1");
    ini.SaveToFile(dir.Path("dangling.ini"));
    EXPECT_EQ(rtltest::ReadAll(dir.Path("gone.ini")), "[S]\na=1\n") << "saved through the link";
}

} // namespace
