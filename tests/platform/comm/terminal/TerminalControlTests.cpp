/*
 * Drives a terminal control from both ends. Bytes written to it must reach the emulator's screen
 * and, while capturing, a file; keys and the emulator's answers must leave through the keysTyped
 * signal and the bound port. The screen is read back through the emulator's rows and cells, and
 * outgoing bytes through a signal spy or the master end of a pseudo-terminal. The port tests that
 * wait for received data do so under WaitFor, because the data is delivered by the running event
 * loop.
 */
#include "comm/terminal/TerminalControl.h"

#include "comm/ComPort.h"
#include "comm/terminal/VT100Emulator.h"
#include "PrintBytes.h"
#include "TerminalTestSupport.h"
#include "rtl/Dialogs.h"
#include "rtl/SysUtils.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

namespace {

// Gives a marker text for a file that cannot be opened, so that a missing file is not mistaken for
// an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper but not
// the calling test. The content is flushed when the QFile goes out of scope.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Joins the bytes of the recorded signals in order, so a check depends on what was sent and not on
// how many signals carried it.
QByteArray AllTyped(const QSignalSpy& spy)
{
    QByteArray all;
    for (const QList<QVariant>& call : spy)
        all += call.at(0).toByteArray();
    return all;
}

TEST(TerminalControl, BytesWrittenAppearOnTheScreen)
{
    TTerminalControl terminal;
    terminal.WriteBytes("line one\r\n\x1b[32mgreen");
    EXPECT_EQ(terminal.Emulator()->RowText(0), "line one");
    EXPECT_EQ(terminal.Emulator()->RowText(1), "green");
    EXPECT_GT(terminal.Emulator()->Cell(1, 0).Foreground.green(), 150);
}

TEST(TerminalControl, PaintsBackgroundsAndTheCursor)
{
    TTerminalControl terminal;
    terminal.resize(terminal.sizeHint());
    terminal.WriteBytes("\x1b[41mX\x1b[0m");
    const QImage image = terminal.grab().toImage();
    const QSize cell = terminal.CellSize();
    // Column n begins at x = n * cell.width(). So x = 1 lies in column 0 under the X, cell.width()
    // + 1 in column 1, where the cursor stands after that one character, and 5 * cell.width() + 1
    // in a column nothing was written to. The cursor is expected as a block in the foreground
    // colour.
    const QColor coloured = image.pixelColor(1, 1);
    EXPECT_GT(coloured.red(), 150);
    EXPECT_LT(coloured.green(), 60);
    EXPECT_EQ(image.pixelColor(cell.width() + 1, 1), TVT100Emulator::DefaultForeground()) << "cursor cell";
    EXPECT_EQ(image.pixelColor(5 * cell.width() + 1, 1), TVT100Emulator::DefaultBackground());

    terminal.setEnabled(false);
    EXPECT_EQ(terminal.grab().toImage().pixelColor(cell.width() + 1, 1), TVT100Emulator::DefaultBackground())
        << "a disabled terminal shows no cursor";
}

TEST(TerminalControl, DefaultsAsTheFormWants)
{
    TTerminalControl terminal;
    EXPECT_EQ(terminal.Capture(), cmOff);
    EXPECT_EQ(terminal.CaptureFile(), "TERMINAL.CAP");
    EXPECT_FALSE(terminal.Scrollback());
    EXPECT_TRUE(terminal.Font().bold());
    // QFontInfo describes the font the system really chose, while QFont only describes the one
    // asked for.
    EXPECT_TRUE(QFontInfo(terminal.Font()).fixedPitch());
    // A range and not one number, because the height follows from the font found on the machine.
    const int cellHeight = terminal.CellSize().height();
    EXPECT_GE(cellHeight, 17);
    EXPECT_LE(cellHeight, 21);
}

// One key press and the bytes it must send; an empty Sent means the key sends nothing by itself.
// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QByteArray Sent;
};

// GoogleTest finds this function through the namespace of TKeyCase, so the two must stay together.
// Without it a failure would print the struct as raw memory.
void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name << " sends " << QuotedBytes(c.Sent); }

class KeyTest : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(KeyTest, KeySendsWhatAVt100Sends)
{
    const TKeyCase& c = GetParam();
    TTerminalControl terminal;
    QSignalSpy typed(&terminal, &TTerminalControl::keysTyped);
    QTest::keyClick(&terminal, c.Key, c.Modifiers);
    EXPECT_EQ(AllTyped(typed), c.Sent);
}

// Ctrl with a letter gives the control code of the letter's place in the alphabet: C is the third,
// hence \x03. The arrows are expected in the ESC [ form and F1 as PF1 in the ESC O form.
INSTANTIATE_TEST_SUITE_P(TerminalControl, KeyTest,
                         ::testing::Values(TKeyCase{"Return", Qt::Key_Return, Qt::NoModifier, "\r"},
                                           TKeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b"},
                                           TKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, "\t"},
                                           TKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b"},
                                           TKeyCase{"Up", Qt::Key_Up, Qt::NoModifier, "\x1b[A"},
                                           TKeyCase{"Left", Qt::Key_Left, Qt::NoModifier, "\x1b[D"},
                                           TKeyCase{"PF1", Qt::Key_F1, Qt::NoModifier, "\x1bOP"},
                                           TKeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, "\x03"},
                                           TKeyCase{"Shift", Qt::Key_Shift, Qt::ShiftModifier, ""}),
                         [](const ::testing::TestParamInfo<TKeyCase>& info) { return info.param.Name; });

TEST(TerminalControl, TypedTextComesOutOfKeysTyped)
{
    TTerminalControl terminal;
    QSignalSpy typed(&terminal, &TTerminalControl::keysTyped);
    QTest::keyClicks(&terminal, "Ab 1?");
    EXPECT_EQ(AllTyped(typed), QByteArray("Ab 1?"));
    // Typing shows nothing by itself: the device echoes.
    EXPECT_EQ(terminal.Emulator()->RowText(0), "");
}

TEST(TerminalControl, EnqAnswerbackLeavesThroughKeysTyped)
{
    TTerminalControl terminal;
    terminal.Emulator()->SetAnswerback("VT100term");
    QSignalSpy typed(&terminal, &TTerminalControl::keysTyped);
    // The answer must be out by the time WriteBytes returns, as the spy is read without running
    // the event loop in between.
    terminal.WriteBytes("\x05");
    EXPECT_EQ(AllTyped(typed), QByteArray("VT100term"));
}

TEST(TerminalControl, EraseTerminalClearsTheWholeScreen)
{
    TTerminalControl terminal;
    // The sequence moves the cursor to row 20, column 5, counted from 1. That leaves text far down
    // the screen and the cursor away from the origin, so clearing only the top rows or only the
    // text would be noticed.
    terminal.WriteBytes("one\r\ntwo\x1b[20;5Hthree");
    terminal.EraseTerminal();
    for (int row = 0; row < terminal.Emulator()->Rows(); ++row)
        EXPECT_EQ(terminal.Emulator()->RowText(row), "") << "row " << row;
    EXPECT_EQ(terminal.Emulator()->CursorPos().Row, 0);
    EXPECT_EQ(terminal.Emulator()->CursorPos().Col, 0);
}

TEST(TerminalControl, AnEmulatorOfItsOwnIsShownAndGivenBack)
{
    TTerminalControl terminal;
    {
        // The block ends the emulator's life before the terminal's, so the terminal has to let go
        // of it by itself.
        TVT100Emulator emulator;
        emulator.SetTerminal(&terminal);
        EXPECT_EQ(terminal.Emulator(), &emulator);
        EXPECT_EQ(emulator.Terminal(), &terminal);
        terminal.WriteBytes("into the given one");
        EXPECT_EQ(emulator.RowText(0), "into the given one");
    }
    // The freed emulator is no longer used.
    ASSERT_NE(terminal.Emulator(), nullptr);
    terminal.WriteBytes("built-in");
    EXPECT_EQ(terminal.Emulator()->RowText(0), "built-in");
}

class CaptureTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Declared before the terminal and so removed after it, when no capture file can still be held
    // open in it.
    QTemporaryDir dir;
    TTerminalControl terminal;
};

TEST_F(CaptureTest, OnReplacesThenAppendAdds)
{
    const QString file = Path("TERMINAL.CAP");
    WriteFile(file, "old contents");
    terminal.SetCaptureFile(file);

    terminal.SetCapture(cmOn);
    terminal.WriteBytes("abc");
    // The explicit length of 4 is needed because the data holds a zero byte, at which a plain
    // string would end.
    terminal.WriteBytes(QByteArray("\r\n\x00\xFF", 4));
    EXPECT_EQ(ReadAll(file), QByteArray("abc\r\n\x00\xFF", 7)) << "written as they arrive";
    terminal.SetCapture(cmOff);
    terminal.WriteBytes("not captured");

    terminal.SetCapture(cmAppend);
    terminal.WriteBytes("def");
    terminal.SetCapture(cmOff);
    // The literal is split after \xFF because d, e and f are hex digits and would be read as part
    // of the escape. The length 10 is 3 for abc, 4 for the raw bytes and 3 for def.
    EXPECT_EQ(ReadAll(file),
              QByteArray("abc\r\n\x00\xFF"
                         "def",
                         10));
}

TEST_F(CaptureTest, CaptureGoesToTheFileNamedLastWhateverTheOrder)
{
    // The stored mode is restored before the stored file name.
    const QString defaultFile = Path("default.cap");
    const QString storedFile = Path("stored.cap");
    WriteFile(defaultFile, "keep");
    terminal.SetCaptureFile(defaultFile);
    // Switching capture on must not open the file yet. cmOn replaces what it finds, so opening
    // here would wipe "keep" before the stored name arrives.
    terminal.setProperty("Capture", int(cmOn));
    terminal.setProperty("CaptureFile", storedFile);
    terminal.WriteBytes("x");
    EXPECT_EQ(terminal.Capture(), cmOn);
    EXPECT_EQ(ReadAll(defaultFile), QByteArray("keep"));
    EXPECT_EQ(ReadAll(storedFile), QByteArray("x"));
}

TEST_F(CaptureTest, StoredOrdinalOutsideTheModesIsIgnored)
{
    // Starts from a mode other than cmOff, so that a value that is ignored can be told from one
    // that resets the mode.
    terminal.setProperty("Capture", int(cmAppend));
    terminal.setProperty("Capture", 7);
    EXPECT_EQ(terminal.Capture(), cmAppend);
    EXPECT_EQ(terminal.property("Capture").toInt(), int(cmAppend));
}

TEST_F(CaptureTest, UnopenableFileIsReportedOnceAndCaptureStops)
{
    terminal.SetCaptureFile(Path("no-such-dir/x.cap"));
    terminal.SetCapture(cmOn);
    // The bytes reach the screen although the call throws. The mode then falls back to cmOff,
    // which is why the next write goes through quietly.
    EXPECT_THROW(terminal.WriteBytes("seen"), EFCreateError);
    EXPECT_EQ(terminal.Capture(), cmOff);
    EXPECT_EQ(terminal.Emulator()->RowText(0), "seen");
    EXPECT_NO_THROW(terminal.WriteBytes(" still shown"));
    EXPECT_EQ(terminal.Emulator()->RowText(0), "seen still shown");
}

// Opening a FIFO to write would wait for a reader, with the terminal frozen meanwhile.
TEST_F(CaptureTest, WhatIsNoRegularFileIsRefusedByNameAndCaptureStops)
{
    const QString fifo = Path("TERMINAL.CAP");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {fifo, "It is a FIFO (named pipe), not a regular file"},
        {dir.path(), "It is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        for (const TCaptureMode mode : {cmOn, cmAppend}) {
            SCOPED_TRACE(c.file.toStdString() + (mode == cmOn ? " on" : " append"));
            terminal.SetCaptureFile(c.file);
            // Set again in each round, since a refusal switches capture off. It stands outside the
            // try because the file is opened, and so refused, only by the first write.
            terminal.SetCapture(mode);
            try {
                terminal.WriteBytes("x");
                ADD_FAILURE() << "no refusal";
            } catch (const EFCreateError& e) {
                EXPECT_EQ(e.Message(), "Cannot create file \"" + c.file.toStdString() + "\". " + c.reason);
            }
            EXPECT_EQ(terminal.Capture(), cmOff);
        }
    }
}

TEST(TerminalControl, ClosedPortDropsKeysWithoutAnError)
{
    std::vector<std::string> messages;
    const rtl::MessageHandler previous =
        rtl::SetMessageHandler([&](rtl::MessageKind, const std::string& text) { messages.push_back(text); });
    {
        // The inner block destroys the terminal and the port while messages are still being
        // collected, so an error raised on the way out would be seen too.
        TComPort port;
        TTerminalControl terminal;
        terminal.SetComPort(&port);
        QTest::keyClicks(&terminal, "abc");
    }
    rtl::SetMessageHandler(previous);
    EXPECT_TRUE(messages.empty());
}

class TerminalOnPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ready());
        port.SetComNumber(ComNumber);
        port.SetBaud(57600);
        port.SetOpen(true);
        ASSERT_TRUE(port.Open());
        terminal.Emulator()->SetAnswerback("VT100term");
        terminal.SetComPort(&port);
    }
    static constexpr uint16_t ComNumber = 7;
    // Link, port and terminal are destroyed in reverse order: the terminal before the port it is
    // bound to, and the port before the device behind it.
    TPtyLink pty{ComNumber};
    TComPort port;
    TTerminalControl terminal;
};

TEST_F(TerminalOnPtyTest, ReceivedBytesReachTheScreenNotTheAvailHandler)
{
    int availCalls = 0;
    // Installed after the terminal was bound, and still it must stay silent, because a bound
    // terminal receives the data in its place.
    port.OnTriggerAvail = [&](TComPort*, uint16_t) { ++availCalls; };
    pty.Send("from device\r\n");
    EXPECT_TRUE(WaitFor([&] { return terminal.Emulator()->RowText(0) == "from device"; }));
    EXPECT_EQ(availCalls, 0);
}

TEST_F(TerminalOnPtyTest, KeysAndAnswerbackGoToThePort)
{
    QTest::keyClicks(&terminal, "ping");
    QTest::keyClick(&terminal, Qt::Key_Return);
    // Five bytes are the four letters and the carriage return. The nine read below are VT100term,
    // the emulator's answer once the ENQ (0x05) from the device has reached it.
    EXPECT_EQ(pty.Receive(5, PortReplyTimeoutMs), QByteArray("ping\r"));
    pty.Send("\x05");
    EXPECT_EQ(pty.Receive(9, PortReplyTimeoutMs), QByteArray("VT100term"));
}

// Keys and answers still leave the terminal, but the port it was bound to, still open,
// carries only the byte written to it directly afterwards.
TEST_F(TerminalOnPtyTest, WithoutAPortKeysGoNowhere)
{
    terminal.SetComPort(nullptr);
    QSignalSpy typed(&terminal, &TTerminalControl::keysTyped);
    QTest::keyClicks(&terminal, "abc");
    terminal.WriteBytes("\x05");
    EXPECT_EQ(AllTyped(typed), QByteArray("abcVT100term"));
    // The port sends in order, so a key or answer that had gone to it would come out before the z
    // and raise the count of sent bytes above 1.
    port.WritePortBlock("z", 1);
    EXPECT_EQ(pty.Receive(1, PortReplyTimeoutMs), QByteArray("z"));
    EXPECT_EQ(port.TxCount(), 1u);
}

TEST_F(TerminalOnPtyTest, UnboundTerminalGivesTheChannelBack)
{
    terminal.SetComPort(nullptr);
    int availCount = 0;
    // The bytes may be reported in several pieces, so the counts are added up until all three are
    // in.
    port.OnTriggerAvail = [&](TComPort*, uint16_t count) { availCount += count; };
    pty.Send("abc");
    EXPECT_TRUE(WaitFor([&] { return availCount >= 3; }));
    EXPECT_EQ(terminal.Emulator()->RowText(0), "");
}

} // namespace
