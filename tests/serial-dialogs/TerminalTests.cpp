/*
 * Drives the terminal window over a pseudo-terminal and checks its screen, lamps, capture file,
 * fonts, stored settings and launcher. The fixture opens a port on the same number as the link,
 * and the tests make the terminal with the port's main window as parent. Bytes sent on the link
 * are awaited on the emulated screen, while typed keys are read back at the link. Answers for file
 * and font dialogs are queued in the recorder before the click or call that asks for them.
 * Settings outlive a window through the INI file, so the fixture clears them before each test.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DialogTestSupport.h"
#include "comm/ComPort.h"
#include "forms/DialogRecorder.h"
#include "serial-dialogs/Launchers.h"
#include "serial-dialogs/Terminal.h"

namespace {

// Used for both the link and the port: with two different numbers the bytes sent by one would not
// reach the other.
constexpr uint16_t PtyCom = 7;
// Passed to the launcher and expected unchanged in the status bar. The number and baud rate in it
// repeat the fixture's values by hand, so change them together.
const QString PortText = QStringLiteral("Com7 57600 8 N 1. Port open");

class TerminalTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but googletest still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(link.Ready());
        // Each test starts without stored terminal settings.
        QSettings(TFormStorage::DefaultIniFileName(), QSettings::IniFormat).remove(QStringLiteral("TfrmTestTerminal"));
        mainWindow = std::make_unique<QWidget>();
        mainWindow->setObjectName(QStringLiteral("frmMain"));
        // The terminal is handed only the main window, not the port; the object name "ComPort1" is
        // what lets it find the port, as the last test shows by changing it.
        port = new TComPort(mainWindow.get(), QStringLiteral("ComPort1"));
        port->SetBaud(57600);
        port->SetComNumber(PtyCom);
        port->SetOpen(true);
        // SetOpen's result is not looked at, so the state is read back before a test relies on the
        // port.
        ASSERT_TRUE(port->Open());
        mainWindow->show();
    }

    void TearDown() override
    {
        // The pointer is still null when SetUp stopped at the link check.
        if (port)
            port->SetOpen(false);
    }

    // The capture mode as the user picks it.
    static void PickCaptureMode(TfrmTestTerminal& terminal, int index)
    {
        terminal.cbCaptureMode->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand. Index 0 is OFF, 1 is ON and 2 is APPEND.
        emit terminal.cbCaptureMode->activated(index);
    }

    // Waits until one row contains the text; a text split over two rows is not found. Text already
    // on the screen counts at once, so each send that is waited for should use a new word.
    bool ScreenShows(TfrmTestTerminal& terminal, const QString& text)
    {
        return PumpUntil([&] {
            for (int row = 0; row < terminal.VT100Emulator1->Rows(); ++row)
                if (terminal.VT100Emulator1->RowText(row).contains(text))
                    return true;
            return false;
        });
    }

    // Members are destroyed in reverse order, so the main window goes before the link that serves
    // its port.
    TPtyLink link{PtyCom};
    forms::TDialogRecorder dialogs;
    std::unique_ptr<QWidget> mainWindow;
    TComPort* port = nullptr;
};

TEST_F(TerminalTest, CaptionsAndLampsReadExactly)
{
    // A local object with a parent: it is destroyed at the end of the test, before the fixture's
    // main window, and so leaves the parent's child list before the parent deletes its children.
    TfrmTestTerminal terminal(mainWindow.get());
    terminal.show();
    QStringList modes;
    for (int i = 0; i < terminal.cbCaptureMode->count(); ++i)
        modes << terminal.cbCaptureMode->itemText(i);
    QStringList lampLabels;
    for (const QLabel* label : {terminal.Label1, terminal.Label2, terminal.Label3, terminal.Label4, terminal.Label5,
                                terminal.Label6, terminal.Label7, terminal.Label8})
        lampLabels << label->text();
    const std::pair<QString, const char*> texts[] = {
        {terminal.windowTitle(), "Test tools"},
        {terminal.PageControl1->tabText(0), "Terminal"},
        {terminal.Label9->text(), "Capture file name:"},
        {terminal.Label10->text(), "Capture mode:"},
        {modes.join(QLatin1Char('|')), "OFF|ON|APPEND"},
        {terminal.btnEraseTerminal->toolTip(), "Erase terminal"},
        {lampLabels.join(QLatin1Char('|')), "TXD|RXD|CTS|DCD|DSR|RING|ERROR|BREAK"},
    };
    for (const auto& [shown, expected] : texts)
        EXPECT_EQ(shown.toStdString(), expected);

    // Lamps left to right at 48-pixel steps, each under its own label.
    const TStatusLight* lamps[] = {terminal.aslTXD, terminal.aslRXD,  terminal.aslCTS,   terminal.aslDCD,
                                   terminal.aslDSR, terminal.aslRING, terminal.aslERROR, terminal.aslBREAK};
    const QLabel* labels[] = {terminal.Label1, terminal.Label2, terminal.Label3, terminal.Label4,
                              terminal.Label5, terminal.Label6, terminal.Label7, terminal.Label8};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(labels[i]->text().toStdString());
        EXPECT_EQ(lamps[i]->size(), QSize(17, 17));
        // The fourth lamp, for example, must start 3 * 48 = 144 pixels to the right of the first.
        EXPECT_EQ(lamps[i]->x() - lamps[0]->x(), 48 * i);
        // An odd lamp under an even label: centred to within a pixel.
        EXPECT_LE(std::abs(labels[i]->geometry().center().x() - lamps[i]->geometry().center().x()), 1);
        // QRect::bottom() is the last row inside the label, so a label that touches its lamp
        // without overlapping it still passes.
        EXPECT_LT(labels[i]->geometry().bottom(), lamps[i]->y());
    }
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // widgets that are too narrow.
    EXPECT_EQ(SqueezedWidgets(&terminal), std::vector<std::string>{});
}

TEST_F(TerminalTest, FarEndBytesReachTheScreenAndTypedKeysTheFarEnd)
{
    TfrmTestTerminal terminal(mainWindow.get());
    terminal.show();
    EXPECT_TRUE(terminal.TerminalControl1->isEnabled());

    // Red text, a colour reset, then a cursor move to row 5, column 10. The escape sequence counts
    // from 1 and the emulator's calls from 0, so the X lands in row 4 after nine blanks.
    link.Send("\x1b[31mRED\x1b[0m plain\r\n\x1b[5;10HX");
    ASSERT_TRUE(ScreenShows(terminal, QStringLiteral("RED plain")));
    // A separate wait, because the X comes after "RED plain" and may not have arrived when that
    // text is found.
    ASSERT_TRUE(PumpUntil([&] { return terminal.VT100Emulator1->RowText(4) == QStringLiteral("         X"); }));
    const QColor red = terminal.VT100Emulator1->Cell(0, 0).Foreground;
    EXPECT_GT(red.red(), 128);
    EXPECT_LT(red.green(), 100);
    // Column 4 is the "p" of "plain", the first letter after the reset.
    EXPECT_EQ(terminal.VT100Emulator1->Cell(0, 4).Foreground, TVT100Emulator::DefaultForeground());
    EXPECT_EQ(terminal.VT100Emulator1->CursorPos().Row, 4);
    // Writing the X at column 9 moved the cursor on by one.
    EXPECT_EQ(terminal.VT100Emulator1->CursorPos().Col, 10);

    QTest::keyClicks(terminal.TerminalControl1, QStringLiteral("at"));
    EXPECT_EQ(link.Receive(2), QByteArray("at"));

    // ENQ asks a terminal to identify itself; the nine-character answer must come back without any
    // key being typed.
    link.Send("\x05");
    EXPECT_EQ(link.Receive(9), QByteArray("VT100term"));

    terminal.btnEraseTerminal->click();
    EXPECT_EQ(terminal.VT100Emulator1->RowText(0), QString());
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(TerminalTest, CaptureOnReplacesAndAppendAddsToTheFile)
{
    TfrmTestTerminal terminal(mainWindow.get());
    terminal.show();
    const QString file = link.TempFile(QStringLiteral("session.cap"));
    dialogs.FileAnswers.push_back(file);
    terminal.fedCaptureFile->Browse();
    ASSERT_EQ(terminal.TerminalControl1->CaptureFile(), file);

    PickCaptureMode(terminal, 1);
    EXPECT_EQ(terminal.TerminalControl1->Capture(), cmOn);
    link.Send("first\r\n");
    // The wait must come before the next mode change, or the bytes could still be on their way and
    // be handled under the new mode.
    ASSERT_TRUE(ScreenShows(terminal, QStringLiteral("first")));

    PickCaptureMode(terminal, 2);
    EXPECT_EQ(terminal.TerminalControl1->Capture(), cmAppend);
    link.Send("second\r\n");
    ASSERT_TRUE(ScreenShows(terminal, QStringLiteral("second")));
    // Read while capture is still on, so the data has to be in the file without the capture being
    // ended first.
    EXPECT_EQ(ReadWholeFile(file), QByteArray("first\r\nsecond\r\n"));

    PickCaptureMode(terminal, 1);
    link.Send("third\r\n");
    ASSERT_TRUE(ScreenShows(terminal, QStringLiteral("third")));
    // Going from APPEND back to ON starts the file afresh, so both earlier lines are gone.
    EXPECT_EQ(ReadWholeFile(file), QByteArray("third\r\n"));

    PickCaptureMode(terminal, 0);
    EXPECT_EQ(terminal.TerminalControl1->Capture(), cmOff);
    link.Send("fourth\r\n");
    // Seeing the text on the screen proves it was received, so its absence from the file is due to
    // the mode and not to timing.
    ASSERT_TRUE(ScreenShows(terminal, QStringLiteral("fourth")));
    EXPECT_EQ(ReadWholeFile(file), QByteArray("third\r\n"));
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(TerminalTest, CaptureModeFileAndFontComeBackAtTheNextOpening)
{
    const QString typed = link.TempFile(QStringLiteral("typed.cap"));
    QFont chosen = TTerminalControl::DefaultFont();
    chosen.setPixelSize(23);
    {
        TfrmTestTerminal first(mainWindow.get());
        first.show();
        // A name typed and the browse dialog cancelled: the typed name is taken all the same.
        first.fedCaptureFile->SetText(typed);
        dialogs.FileAnswers.push_back(std::nullopt);
        first.fedCaptureFile->Browse();
        EXPECT_EQ(first.TerminalControl1->CaptureFile(), typed);
        PickCaptureMode(first, 2);
        dialogs.FontAnswers.push_back(chosen);
        first.btnTerminalFont->click();
        EXPECT_EQ(first.TerminalControl1->Font().pixelSize(), 23);
        first.close();
    }

    TfrmTestTerminal second(mainWindow.get());
    // The constructor leaves the mode at OFF; the stored APPEND is expected only after show().
    EXPECT_EQ(second.cbCaptureMode->currentIndex(), 0);
    second.show();
    EXPECT_EQ(second.TerminalControl1->Capture(), cmAppend);
    EXPECT_EQ(second.cbCaptureMode->currentText(), QStringLiteral("APPEND"));
    EXPECT_EQ(second.TerminalControl1->CaptureFile(), typed);
    EXPECT_EQ(second.fedCaptureFile->FileName(), typed);
    EXPECT_EQ(second.TerminalControl1->Font().pixelSize(), 23);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(TerminalTest, ACaptureFileWhoseNameHoldsABlankSurvivesACancelledBrowse)
{
    const QString file = link.TempFile(QStringLiteral("my session.cap"));
    {
        TfrmTestTerminal terminal(mainWindow.get());
        terminal.show();
        dialogs.FileAnswers.push_back(file);
        terminal.fedCaptureFile->Browse();
        // The second browse is cancelled with the name already set, and the name must come through
        // whole, not cut at the blank.
        dialogs.FileAnswers.push_back(std::nullopt);
        terminal.fedCaptureFile->Browse();
        EXPECT_EQ(terminal.TerminalControl1->CaptureFile().toStdString(), file.toStdString());

        PickCaptureMode(terminal, 1);
        link.Send("kept\r\n");
        ASSERT_TRUE(ScreenShows(terminal, QStringLiteral("kept")));
        EXPECT_EQ(ReadWholeFile(file), QByteArray("kept\r\n"));
        terminal.close();
    }

    // The name is stored as it is, and capture goes on into the same file.
    TfrmTestTerminal second(mainWindow.get());
    second.show();
    EXPECT_EQ(second.TerminalControl1->CaptureFile().toStdString(), file.toStdString());
    EXPECT_EQ(second.TerminalControl1->Capture(), cmOn);
    EXPECT_EQ(dialogs.Messages, decltype(dialogs.Messages){});
}

TEST_F(TerminalTest, EscapeGoesToThePortFromTheScreenAndDoesNothingElsewhere)
{
    TfrmTestTerminal terminal(mainWindow.get());
    terminal.show();
    QWidget* const elsewhere[] = {terminal.fedCaptureFile->Editor(), terminal.cbCaptureMode, terminal.btnEraseTerminal};
    for (QWidget* widget : elsewhere) {
        SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
        QTest::keyClick(widget, Qt::Key_Escape);
        EXPECT_TRUE(terminal.isVisible()) << "the window closed";
        EXPECT_EQ(terminal.result(), 0);
    }
    // Nothing is expected, so the wait is only 100 ms. It stands before the Escape typed on the
    // screen, whose byte would otherwise hide one leaked by the loop.
    EXPECT_EQ(link.Receive(1, 100), QByteArray());

    QTest::keyClick(terminal.TerminalControl1, Qt::Key_Escape);
    EXPECT_EQ(link.Receive(1), QByteArray("\x1b"));
    EXPECT_TRUE(terminal.isVisible());
}

TEST_F(TerminalTest, CancelledFontDialogLeavesTheFont)
{
    TfrmTestTerminal terminal(mainWindow.get());
    terminal.show();
    const QFont before = terminal.TerminalControl1->Font();
    dialogs.FontAnswers.push_back(std::nullopt);
    terminal.btnTerminalFont->click();
    EXPECT_EQ(terminal.TerminalControl1->Font(), before);
    // An empty queue shows that the dialog was really asked for; without this the test would also
    // pass if the button did nothing.
    EXPECT_TRUE(dialogs.FontAnswers.empty());
}

TEST_F(TerminalTest, LauncherHidesTheMainWindowAndGivesItThePortBack)
{
    int mainHandlerCalls = 0;
    int timerCalls = 0;
    int attachedCalls = 0;
    port->OnTriggerAvail = [&](TComPort*, uint16_t) { ++mainHandlerCalls; };
    port->OnTriggerTimer = [&](TComPort*) { ++timerCalls; };
    bool sawTerminal = false;
    // Must be set up before the launcher is called, because the launcher returns only after the
    // modal window has closed.
    WhenModalShown([&](QWidget* modal) {
        auto* terminal = qobject_cast<TfrmTestTerminal*>(modal);
        if (!terminal) {
            ADD_FAILURE() << "no modal terminal";
            return;
        }
        sawTerminal = true;
        EXPECT_FALSE(mainWindow->isVisible());
        EXPECT_EQ(terminal->StatusBar->PanelText(0), PortText);
        // While the terminal is open the main window's receive handler is detached from the port.
        EXPECT_FALSE(port->OnTriggerAvail);
        link.Send("seen\r\n");
        EXPECT_TRUE(ScreenShows(*terminal, QStringLiteral("seen")));
        terminal->close();
    });

    RunTestTerminal(mainWindow.get(), *port, PortText, [&] {
        ++attachedCalls;
        EXPECT_TRUE(mainWindow->isVisible());
        // The callback is where the main window takes the port back: it runs once the window is
        // visible again and installs a new receive handler, which reads the reported number of
        // bytes.
        port->OnTriggerAvail = [&](TComPort* cp, uint16_t count) {
            ++mainHandlerCalls;
            for (uint16_t i = 0; i < count; ++i)
                cp->ReadPortChar();
        };
    });

    EXPECT_TRUE(sawTerminal);
    // Still zero after "seen" was received, so those bytes went to the terminal alone.
    EXPECT_EQ(mainHandlerCalls, 0);
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_EQ(attachedCalls, 1);
    EXPECT_TRUE(mainWindow->findChildren<TfrmTestTerminal*>().isEmpty());
    // The lamp controller gave the timer handler back.
    const int ticks = timerCalls;
    // The handler is called directly and the count compared with the value just before, since the
    // port's own timer may already have raised it.
    ASSERT_TRUE(port->OnTriggerTimer);
    port->OnTriggerTimer(port);
    EXPECT_EQ(timerCalls, ticks + 1);
    // From now on incoming bytes go to the main window's handler again.
    link.Send("after");
    EXPECT_TRUE(PumpUntil([&] { return mainHandlerCalls > 0; }));
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(TerminalTest, LauncherRestoresTheMainWindowWhenTheTerminalCannotBeMade)
{
    // Without a port named "ComPort1" the lamp controller has nothing to watch.
    port->setObjectName(QStringLiteral("OtherPort"));
    int attachedCalls = 0;

    // The exception must reach the caller, yet the main window has to be visible again and the
    // callback run exactly once, as after a normal close.
    EXPECT_THROW(RunTestTerminal(mainWindow.get(), *port, PortText, [&] { ++attachedCalls; }), EPortNotAssigned);

    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_EQ(attachedCalls, 1);
    EXPECT_TRUE(mainWindow->findChildren<TfrmTestTerminal*>().isEmpty());
}

} // namespace
