#include "comm/terminal/VT100Emulator.h"

#include "PrintBytes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct TScreenCase {
    const char* Name;
    QByteArray Input;
    bool DisplayUpperASCII;
    std::vector<QString> Rows; // expected text of the first rows
    TTerminalPos Cursor;
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// TScreenCase.
void PrintTo(const TScreenCase& c, std::ostream* os)
{
    *os << c.Name << ": " << QuotedBytes(c.Input) << (c.DisplayUpperASCII ? " with upper ASCII" : "");
}

class ScreenTest : public ::testing::TestWithParam<TScreenCase> {};

TEST_P(ScreenTest, ShowsWhatArrived)
{
    const TScreenCase& c = GetParam();
    TVT100Emulator emulator;
    emulator.SetDisplayUpperASCII(c.DisplayUpperASCII);
    emulator.Feed(c.Input);
    // Row text comes without trailing blanks: "Hello" is expected, not a string padded to the
    // screen width.
    for (size_t row = 0; row < c.Rows.size(); ++row)
        EXPECT_EQ(emulator.RowText(int(row)), c.Rows[row]) << "row " << row;
    EXPECT_EQ(emulator.CursorPos().Row, c.Cursor.Row);
    EXPECT_EQ(emulator.CursorPos().Col, c.Cursor.Col);
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, ScreenTest,
    ::testing::Values(TScreenCase{"PlainText", "Hello", false, {"Hello", ""}, {0, 5}},
                      TScreenCase{"CrLf", "ab\r\ncd", false, {"ab", "cd"}, {1, 2}},
                      TScreenCase{"LfKeepsColumn", "ab\ncd", false, {"ab", "  cd"}, {1, 4}},
                      TScreenCase{"CursorPosition", "\x1b[5;10HX", false, {"", "", "", "", "         X"}, {4, 10}},
                      TScreenCase{"Backspace", "abc\bX", false, {"abX"}, {0, 3}},
                      TScreenCase{"EraseLine", "abcdef\x1b[3D\x1b[K", false, {"abc"}, {0, 3}},
                      // Bytes above 127 leave no trace, also where they would start a UTF-8 sequence.
                      TScreenCase{"UpperHidden", QByteArray("a\xC9\x80\xE2\x82z", 6), false, {"az"}, {0, 2}},
                      TScreenCase{"UpperAsOemGlyphs",
                                  QByteArray("a\xC9\xCD\xBBz", 5),
                                  true,
                                  {QString::fromUtf8("a\u2554\u2550\u2557z")},
                                  {0, 5}},
                      TScreenCase{"LastColumnWraps", QByteArray(81, 'x'), false, {QString(80, 'x'), "x"}, {1, 1}}),
    [](const ::testing::TestParamInfo<TScreenCase>& info) { return info.param.Name; });

TEST(Emulator, ColourEscapesColourTheCells)
{
    TVT100Emulator emulator;
    // Each letter lands in its own cell, 0 to 3, and a reset comes before W and before the
    // reverse-video V, so that no colour carries over into them.
    emulator.Feed("\x1b[31mR\x1b[0mW\x1b[44mB\x1b[0m\x1b[7mV");
    const TTerminalCell red = emulator.Cell(0, 0);
    // Bounds instead of exact values leave the palette free to choose its shade of red.
    EXPECT_GT(red.Foreground.red(), 150);
    EXPECT_LT(red.Foreground.green(), 60);
    EXPECT_EQ(red.Background, TVT100Emulator::DefaultBackground());

    const TTerminalCell plain = emulator.Cell(0, 1);
    EXPECT_EQ(plain.Foreground, TVT100Emulator::DefaultForeground());

    const TTerminalCell blue = emulator.Cell(0, 2);
    EXPECT_GT(blue.Background.blue(), 150);
    EXPECT_LT(blue.Background.red(), 60);

    const TTerminalCell reversed = emulator.Cell(0, 3);
    EXPECT_EQ(reversed.Foreground, TVT100Emulator::DefaultBackground());
    EXPECT_EQ(reversed.Background, TVT100Emulator::DefaultForeground());
}

TEST(Emulator, BoldAttributeIsKept)
{
    TVT100Emulator emulator;
    emulator.Feed("\x1b[1mB\x1b[0mN");
    EXPECT_TRUE(emulator.Cell(0, 0).Bold);
    EXPECT_FALSE(emulator.Cell(0, 1).Bold);
}

TEST(Emulator, EnqAnswersWithTheAnswerback)
{
    TVT100Emulator emulator;
    emulator.SetAnswerback("VT100term");
    // The spy records only what is emitted after its creation, so it must exist before the bytes
    // are fed.
    QSignalSpy out(&emulator, &TVT100Emulator::bytesOut);
    emulator.Feed("x\x05y");
    ASSERT_EQ(out.count(), 1);
    EXPECT_EQ(out.at(0).at(0).toByteArray(), QByteArray("VT100term"));
    EXPECT_EQ(emulator.RowText(0), "xy");
}

TEST(Emulator, StatusReportGoesOut)
{
    TVT100Emulator emulator;
    QSignalSpy out(&emulator, &TVT100Emulator::bytesOut);
    // The report counts from 1 like the positioning sequence, so the same 3;4 must come back.
    emulator.Feed("\x1b[3;4H\x1b[6n");
    ASSERT_EQ(out.count(), 1);
    EXPECT_EQ(out.at(0).at(0).toByteArray(), QByteArray("\x1b[3;4R"));
}

TEST(Emulator, EraseClearsEveryRowAndHomesTheCursor)
{
    TVT100Emulator emulator;
    // Text on row 1 and on row 24 would expose an erase that clears just part of the screen.
    emulator.Feed("top\r\n\x1b[24;1Hbottom");
    // Created after the feed, so that the count covers the erase alone.
    QSignalSpy changed(&emulator, &TVT100Emulator::screenChanged);
    emulator.Erase();
    EXPECT_EQ(changed.count(), 1);
    for (int row = 0; row < emulator.Rows(); ++row)
        EXPECT_EQ(emulator.RowText(row), "") << "row " << row;
    EXPECT_EQ(emulator.CursorPos().Row, 0);
    EXPECT_EQ(emulator.CursorPos().Col, 0);
}

TEST(Emulator, OneChangeSignalPerBlock)
{
    TVT100Emulator emulator;
    QSignalSpy changed(&emulator, &TVT100Emulator::screenChanged);
    // Each run of 500 fills six rows of 80 and 20 cells of a seventh, yet the wraps and the line
    // break must not signal separately.
    emulator.Feed(QByteArray(500, 'a') + "\r\n" + QByteArray(500, 'b'));
    EXPECT_EQ(changed.count(), 1);
}

TEST(Emulator, CellsOutsideTheScreenReadAsBlank)
{
    TVT100Emulator emulator;
    EXPECT_TRUE(emulator.Cell(-1, 0).Text.isEmpty());
    // Cols() and Rows() are the first indexes past the edge, where an off-by-one check would fail.
    EXPECT_TRUE(emulator.Cell(0, emulator.Cols()).Text.isEmpty());
    EXPECT_TRUE(emulator.Cell(emulator.Rows(), 0).Text.isEmpty());
}

} // namespace
