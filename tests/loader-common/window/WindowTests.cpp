// What both main windows do alike, run over the window of the program this is built for
// (WindowTraits.h): the design state, what the settings file keeps, start-up and close, the
// keys, the menu's two windows and building a stream.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "BlankNameChecks.h"
#include "PortMapFile.h"
#include "PtyMaster.h"
#include "WindowFixture.h"
#include "loader-common/PortDescription.h"
#include "loader-common/ProgramBody.h"
#include "rtl/SysUtils.h"

using namespace windowtest;

namespace {

// Converted to std::string so that a panel's text compares with a plain literal and gtest prints
// it readably when the comparison fails.
std::string Panel(const TfrmMain& window, int index) { return window.StatusBar->PanelText(index).toStdString(); }

// "True" or "False", as the settings file keeps a check box.
QByteArray Stored(bool checked) { return checked ? "True" : "False"; }

} // namespace

// ---------------------------------------------------------------------------------------
// The settings file's name and the port's description

TEST(SettingsFileName, IsTheProgramNameWithIniBesideIt)
{
    // The name is changed only in its last part. "/opt/my.tools/" with a program name that has no
    // extension gets ".ini" added, although the directory holds a dot, and "tool.v2.exe" loses
    // just ".exe" and becomes "tool.v2.ini".
    const std::string program = TProgram::Name;
    const struct {
        std::string program;
        std::string settings;
    } cases[] = {
        {"/opt/ostrem/" + program, "/opt/ostrem/" + program + ".ini"},
        {"/opt/my.tools/" + program, "/opt/my.tools/" + program + ".ini"},
        {"/opt/bin/tool.exe", "/opt/bin/tool.ini"},
        {"/opt/bin/tool.v2.exe", "/opt/bin/tool.v2.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainSettingsFileName(QString::fromStdString(c.program)).toStdString(), c.settings) << c.program;
}

TEST(PortDescription, DescribesTheLineSettingsAndWhetherThePortIsOpen)
{
    // The COM numbers run from 0 to 65535, both ends of a uint16_t, and the five rows take each
    // parity letter once: N, O, E, M and S. Baud, data bits, parity and stop bits follow the
    // number in that order.
    const struct {
        uint16_t comNumber;
        int32_t baud;
        uint16_t dataBits;
        TParity parity;
        uint16_t stopBits;
        const char* text;
    } cases[] = {
        {0, 57600, 8, pNone, 1, "Com0 57600 8 N 1. Port close"},
        {1, 9600, 7, pOdd, 1, "Com1 9600 7 O 1. Port close"},
        {12, 115200, 8, pEven, 2, "Com12 115200 8 E 2. Port close"},
        {65535, 300, 5, pMark, 1, "Com65535 300 5 M 1. Port close"},
        {2, 1200, 6, pSpace, 2, "Com2 1200 6 S 2. Port close"},
    };
    for (const auto& c : cases) {
        // A new port for each row, so nothing carries over from the row before. It is described
        // without being opened, so no row needs a device behind its COM number, and each text ends
        // in "Port close".
        TComPort port;
        port.SetComNumber(c.comNumber);
        port.SetBaud(c.baud);
        port.SetDataBits(c.dataBits);
        port.SetParity(c.parity);
        port.SetStopBits(c.stopBits);
        std::string text;
        PortDescription(port, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(PortDescription, OpenPort)
{
    // The port needs a device that really opens, so a pseudo-terminal stands behind COM 5. Without
    // a slave path the rest would fail for a reason that has nothing to do with the description,
    // hence the ASSERT.
    testsupport::TPtyMaster pty(testsupport::TPtyLine::AsOpened);
    ASSERT_FALSE(pty.SlavePath().empty());
    testsupport::TPortMapFile map({{5, pty.SlavePath()}});
    {
        // The port lives in a block of its own, inside the life of the pty and the map, so both
        // are still there when it closes. Data bits, parity and stop bits are not set: the "8 N 1"
        // below comes from the component's defaults.
        TComPort port;
        port.SetComNumber(5);
        port.SetBaud(57600);
        port.SetOpen(true);
        std::string text;
        PortDescription(port, text);
        EXPECT_EQ(text, "Com5 57600 8 N 1. Port open");
        port.SetOpen(false);
    }
}

// ---------------------------------------------------------------------------------------
// Design state, start-up and close

TEST_F(WindowTest, StartsInItsDesignStateAndShowsThePortAfterTheDelay)
{
    // The test's directory is new and holds no settings file, so what is checked here is the
    // design state and nothing restored. The checks before show() also prove that the constructor
    // alone sets these values.
    auto window = NewWindow();
    EXPECT_EQ(window->objectName(), "frmMain");
    EXPECT_EQ(window->ComPort1->objectName(), "ComPort1");
    EXPECT_EQ(window->windowTitle(), "Varnel loader");
    // The window derives this name from the program path it was given, so it must come out as the
    // program's name with ".ini" in the test's own directory. Otherwise tests would share one
    // settings file.
    EXPECT_EQ(window->FormStorage1->IniFileName(), SettingsFile());
    EXPECT_EQ(window->FormStorage1->StoredProps, TProgram::StoredProps());
    for (const TOptionBox& box : TProgram::OptionBoxes())
        EXPECT_EQ(box.In(*window)->isChecked(), box.Design) << box.Name;
    EXPECT_EQ(window->fedProgramm->Filter, TProgram::ImageFilter());
    EXPECT_TRUE(window->BitBtn1->isDefault());
    const QStringList menu = TProgram::MenuTexts();
    ASSERT_EQ(window->MainMenu1->actions().size(), 2);
    EXPECT_EQ(window->MainMenu1->actions()[0]->text(), menu[0]);
    EXPECT_EQ(window->MainMenu1->actions()[1]->text(), menu[1]);
    ASSERT_EQ(window->StatusBar->PanelCount(), 2);
    EXPECT_EQ(window->StatusBar->Panel(0)->width(), 300);
    EXPECT_EQ(window->StatusBar->Panel(1)->width(), 50);
    EXPECT_EQ(window->ComPort1->TraceName(), "COMPORT.TRC");
    EXPECT_EQ(window->ComPort1->LogName(), "COMPORT.LOG");

    window->show();
    // A program may have no design position of its own; then the place is left to the system and
    // nothing can be asked of it.
    if (TProgram::DesignPosition()) {
        EXPECT_EQ(window->pos(), *TProgram::DesignPosition());
    }
    EXPECT_EQ(window->size(), TProgram::DesignSize());
    // Still empty, because the text is written when Timer1 runs out, and that takes a turn of the
    // event loop. None has been made since show(), so this and the three checks below see the
    // state within the delay.
    EXPECT_EQ(Panel(*window, 0), "");
    EXPECT_EQ(TProgram::ImageReader(*window), nullptr);
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_EQ(window->Timer1->Interval(), 100);

    // Waiting for the text turns the event loop, which lets the 100 ms timer fire. The limit is
    // the 2000 ms default of WaitFor, and the ASSERT stops here if the delayed start never comes.
    ASSERT_TRUE(WaitFor([&] { return !window->StatusBar->PanelText(0).isEmpty(); }));
    // 57600 is the window's own design value; a TComPort made by itself starts at 9600. COM 0
    // stands for no port chosen yet.
    EXPECT_EQ(Panel(*window, 0), "Com0 57600 8 N 1. Port close");
    EXPECT_EQ(Panel(*window, 1), "");
    // The timer serves for one shot. If it stayed enabled, the delayed start would run again at
    // each interval.
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_FALSE(window->ComPort1->Open());
    // Both sides are booleans, so this asks two things: a program that makes an image reader has
    // one by now, and the other program still has none.
    EXPECT_EQ(TProgram::ImageReader(*window) != nullptr, TProgram::MakesAnImageReader);
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(WindowTest, CaptionsAreTheFormsAndReadableAtTheDesignSize)
{
    auto window = ShownWindow();
    // The metrics belong to the font the window really uses on this machine, so a caption with a
    // letter that font lacks is reported with its code point.
    const QFontMetrics metrics(window->font());
    for (const TCaption& c : TProgram::Captions(*window)) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(c.Text, QString::fromUtf8(c.Caption));
        for (QChar ch : c.Text)
            EXPECT_TRUE(metrics.inFont(ch)) << " U+" << std::hex << ch.unicode();
        // Nothing is cut: a control has at least the room its text asks for.
        if (c.HasItsRoom) {
            // The width is asked just of the controls marked for it in the captions table, while
            // the height below is asked of each one.
            EXPECT_GE(c.Control->width(), c.Control->minimumSizeHint().width());
        }
        EXPECT_GE(c.Control->height(), c.Control->minimumSizeHint().height());
        // mapTo turns the control's top left corner into window coordinates, however deep it is
        // nested. The whole rectangle must lie inside the window, so a control pushed partly over
        // the edge fails too.
        EXPECT_TRUE(window->rect().contains(QRect(c.Control->mapTo(window.get(), QPoint(0, 0)), c.Control->size())));
    }
    EXPECT_GE(window->centralWidget()->height(), window->centralWidget()->minimumSizeHint().height());
}

TEST_F(WindowTest, TheStoredPropertiesComeBackAtTheNextStart)
{
    // The blank matters because the edit box distinguishes its text from a file name: this one is
    // handed over with SetFileName and read back with FileName, while the names without a blank go
    // in through SetText.
    const QString withBlank = Path("my image.hex");
    const bool kept = TProgram::StoresFileNamesAndBoxes;
    const struct {
        TParity parity;
        const char* description;
        QSize size;
    } runs[] = {
        {pEven, "Com3 115200 7 E 2. Port close", {700, 400}},
        {pOdd, "Com3 115200 7 O 2. Port close", {900, 320}},
    };
    // Two runs with different parity and size, so that a value that is fixed in the program
    // instead of read from the file can fit one run at most.
    for (const auto& run : runs) {
        SCOPED_TRACE(run.description);
        // Each run starts without a settings file. Otherwise the second run could pass on values
        // the first one left there.
        QFile::remove(SettingsFile());
        {
            // The first window is closed and destroyed at the end of this block, before the file
            // is read, so the second window can learn the values from the file alone.
            auto window = ShownWindow();
            window->move(120, 90);
            window->resize(run.size);
            TComPort* port = window->ComPort1;
            port->SetComNumber(3);
            port->SetBaud(115200);
            port->SetDataBits(7);
            port->SetParity(run.parity);
            port->SetStopBits(2);
            // DTR and RTS are on by default, so off is the state that shows they were stored.
            port->SetDTR(false);
            port->SetRTS(false);
            for (const TOptionBox& box : TProgram::OptionBoxes())
                box.In(*window)->setChecked(!box.Design);
            window->fedConfiguration->SetText(Path("device.cfg"));
            window->fedProgramm->SetFileName(withBlank);
            window->fedOutput->SetText(Path("out.bin"));
            // The close writes the settings file; the checks after this block read what it left.
            window->close();
        }
        ASSERT_TRUE(QFile::exists(SettingsFile()));
        {
            // The file is read apart from the window, to hold the key's form: the form's class as
            // the section, then component and property joined by a dot.
            QSettings written(SettingsFile(), QSettings::IniFormat);
            EXPECT_EQ(written.value("TfrmMain/ComPort1.Baud").toString(), "115200");
            if (kept) {
                for (const TOptionBox& box : TProgram::OptionBoxes())
                    EXPECT_EQ(written.value(QString("TfrmMain/%1.Checked").arg(box.Name)).toByteArray(),
                              Stored(!box.Design))
                        << box.Name;
                EXPECT_EQ(written.value("TfrmMain/fedOutput.Text").toString(), Path("out.bin"));
            }
        }

        auto window = ShownWindow();
        EXPECT_EQ(window->pos(), QPoint(120, 90));
        EXPECT_EQ(window->size(), run.size);
        EXPECT_EQ(Panel(*window, 0), run.description);
        EXPECT_FALSE(window->ComPort1->DTR());
        EXPECT_FALSE(window->ComPort1->RTS());
        // With the boxes stored, the flipped state comes back. A program that does not store them
        // starts again from the design state, and its three file names are empty, as checked in
        // the else branch below.
        for (const TOptionBox& box : TProgram::OptionBoxes())
            EXPECT_EQ(box.In(*window)->isChecked(), kept ? !box.Design : box.Design) << box.Name;
        if (kept) {
            EXPECT_EQ(window->fedConfiguration->FileName(), Path("device.cfg"));
            // A name with a blank comes back whole.
            EXPECT_EQ(window->fedProgramm->FileName(), withBlank);
            EXPECT_EQ(window->fedOutput->FileName(), Path("out.bin"));
        } else {
            EXPECT_EQ(window->fedConfiguration->Text(), "");
            EXPECT_EQ(window->fedProgramm->Text(), "");
            EXPECT_EQ(window->fedOutput->Text(), "");
        }
    }
}

// A monitor since unplugged, or a hand-edited value, must not open the window where no one
// can see it, nor be saved back for every later start.
TEST_F(WindowTest, APlacementOffEveryScreenOpensOnTheScreen)
{
    // Only the horizontal values are out of reach: the left edge far off to the left and a width
    // beyond any common screen. Top and height are ordinary, so the correction has to work on one
    // direction by itself.
    WriteFile(SettingsFile(), "[TfrmMain]\nLeft=-5000\nTop=90\nWidth=100000\nHeight=345\n");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto window = ShownWindow();
        // Position and size are checked together as one rectangle. Moving the window back without
        // narrowing it would still leave most of its 100000 pixels off the screen.
        EXPECT_TRUE(screen.contains(QRect(window->pos(), window->size()))) << window->pos().x();
        window->close();
    }
    QSettings written(SettingsFile(), QSettings::IniFormat);
    // A key missing from the file reads as 0. Were all four missing, the rectangle would be null,
    // and QRect::contains answers false for that, so a close that saves no placement fails here as
    // well.
    const QRect saved(written.value("TfrmMain/Left").toInt(), written.value("TfrmMain/Top").toInt(),
                      written.value("TfrmMain/Width").toInt(), written.value("TfrmMain/Height").toInt());
    EXPECT_TRUE(screen.contains(saved)) << saved.x() << " " << saved.width();
}

TEST_F(WindowTest, ShowingAgainRestoresAgainButArmsNoSecondDelayedInit)
{
    // The file holds a baud rate other than the design's and each box flipped, so that restored
    // values can be told from design values.
    QByteArray settings = "[TfrmMain]\nComPort1.Baud=19200\n";
    for (const TOptionBox& box : TProgram::OptionBoxes())
        settings += QByteArray(box.Name) + ".Checked=" + Stored(!box.Design) + "\n";
    WriteFile(SettingsFile(), settings);
    auto window = ShownWindow();
    // Kept to compare the address later: a second delayed start would make another reader. For the
    // program without one this is null, and must stay null.
    const void* reader = TProgram::ImageReader(*window);
    EXPECT_EQ(Panel(*window, 0), "Com0 19200 8 N 1. Port close");
    for (const TOptionBox& box : TProgram::OptionBoxes())
        EXPECT_EQ(box.In(*window)->isChecked(), TProgram::StoresFileNamesAndBoxes ? !box.Design : box.Design)
            << box.Name;

    // The changes that follow are what the second show has to undo where the file keeps the value:
    // 300 must become 19200 again.
    window->ComPort1->SetBaud(300);
    for (const TOptionBox& box : TProgram::OptionBoxes())
        box.In(*window)->toggle();
    // A second delayed start would write the port's description over this text, so the marker
    // shows whether it ran.
    window->StatusBar->SetPanelText(0, "marker");
    // As the test terminal's launcher hides and shows the window.
    window->hide();
    window->show();
    EXPECT_EQ(window->ComPort1->Baud(), 19200);
    // The stored value comes back; a box the settings file does not keep stays as the user
    // left it.
    for (const TOptionBox& box : TProgram::OptionBoxes())
        EXPECT_EQ(box.In(*window)->isChecked(), !box.Design) << box.Name;
    EXPECT_FALSE(window->Timer1->Enabled());
    // The timer being disabled is not enough, since a start might be pending in another way. The
    // wait lasts past the interval before the reader and the marker are looked at.
    ASSERT_TRUE(testsupport::WaitPastATimerOf(window->Timer1->Interval()));
    EXPECT_EQ(TProgram::ImageReader(*window), reader) << "no second image reader";
    EXPECT_EQ(Panel(*window, 0), "marker");
}

TEST_F(WindowTest, ClosingWithinTheFirst100msRaisesNothing)
{
    auto window = NewWindow();
    window->show();
    // No event loop turn lies between show and close, so the timer has not fired and no image
    // reader was made yet. The close has to cope with that and still write the settings.
    window->close();
    EXPECT_EQ(TProgram::ImageReader(*window), nullptr);
    EXPECT_TRUE(QFile::exists(SettingsFile()));
    // The delay runs out with the window closed.
    ASSERT_TRUE(testsupport::WaitPastATimerOf(window->Timer1->Interval()));
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(WindowTest, SettingsFileStaysInADirectoryWhoseNameHoldsADot)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("v1.2"));
    // Set before the window is made, because NewWindow hands programPath to the constructor and
    // the settings file's name follows from it.
    programPath = Path(QString("v1.2/") + TProgram::Name);
    auto window = ShownWindow();
    window->close();
    EXPECT_TRUE(QFile::exists(Path(QString("v1.2/") + TProgram::Name + ".ini")));
    // Cutting the whole path at its last dot would turn "v1.2/" and the program's name into
    // "v1.ini", one directory too high.
    EXPECT_FALSE(QFile::exists(Path("v1.ini")));
}

TEST_F(WindowTest, EnterStartsALoadUnlessAnotherButtonHasTheFocus)
{
    auto window = ShownWindow();
    // With an image named, both a load and a build read the configuration first.
    window->fedProgramm->SetText(Path("image.hex"));
    // Keys and focus depend on the active window, so it is made active before any key is sent.
    window->activateWindow();
    // The spies count how often each action is triggered, whatever comes of it. Neither action
    // gets as far as a port or an output file, because the configuration name stays empty.
    QSignalSpy loads(window->actLoadToDevice, &QAction::triggered);
    QSignalSpy builds(window->actGenerateStream, &QAction::triggered);
    // Return in an edit box goes to the window's default button, which here starts the load.
    QTest::keyClick(window->fedConfiguration->Editor(), Qt::Key_Return);
    EXPECT_EQ(loads.count(), 1);
    // The keypad's Enter as well as the main Return key.
    QTest::keyClick(window->fedOutput->Editor(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(loads.count(), 2);
    // With Ctrl held it is not a plain Enter, so the count stays at 2.
    QTest::keyClick(window->fedOutput->Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(loads.count(), 2);
    // A button with the focus takes Enter for itself: both keys below start a build, and the
    // default button's load count does not move.
    window->bbStart->setFocus();
    QTest::keyClick(window->bbStart, Qt::Key_Return);
    QTest::keyClick(window->bbStart, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(builds.count(), 2);
    EXPECT_EQ(loads.count(), 2);
    // Each attempt stopped at the empty configuration name.
    EXPECT_EQ(dialogs.Messages, Messages(4, {Kind::Plain, "Configuration file?", {}}));
}

TEST_F(WindowTest, CloseButtonClosesTheWindowAndThePortAndUnhooksTheHandler)
{
    testsupport::TPtyMaster pty(testsupport::TPtyLine::Raw);
    ASSERT_TRUE(pty.Ready());
    // One file carries both parts: the section that points COM 5 at the pseudo-terminal and the
    // window's stored COM number. It must be written before the window is shown, as that is when
    // it is read.
    WriteFile(SettingsFile(), "[ComPorts]\nCOM5=" + pty.SlavePath() + "\n[TfrmMain]\nComPort1.ComNumber=5\n");
    auto window = ShownWindow();
    window->ComPort1->SetOpen(true);
    // No wait is needed: the panel follows the port within the SetOpen call.
    EXPECT_EQ(Panel(*window, 0), "Com5 57600 8 N 1. Port open");
    // A handler put in by the test, so that the empty one found after the close can be traced to
    // the close itself.
    window->ComPort1->OnTriggerAvail = [](TComPort*, uint16_t) {};

    QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_FALSE(bool(window->ComPort1->OnTriggerAvail));
    EXPECT_EQ(TProgram::ImageReader(*window), nullptr) << "the close frees the image reader";
    EXPECT_TRUE(QFile::exists(SettingsFile()));
    EXPECT_EQ(dialogs.Messages, Messages{});
}

// ---------------------------------------------------------------------------------------
// The menu's two windows

TEST_F(WindowTest, MenuOpensTheSettingsDialogAndTheTerminalAndTheWindowComesBack)
{
    auto window = ShownWindow();
    // Closes whichever modal window is up, as a user pressing Escape would.
    QStringList opened;
    // Each trigger() below returns only after its modal window has closed, so the test cannot
    // close it from the next line. The timer fires inside the modal window's own event loop, every
    // 50 ms, and does it from there.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Noted before the close, and in order of appearance, so the list at the end proves
            // which two windows came up and that each came up once.
            opened << modal->objectName();
            modal->close();
        }
    });
    closer.start(50);

    // The marker must be gone after the settings dialog: the window describes the port anew when
    // it returns.
    window->StatusBar->SetPanelText(0, "marker");
    window->actSetComPortOpt1->trigger();
    EXPECT_EQ(Panel(*window, 0), "Com0 57600 8 N 1. Port close");

    // What the user set since the start stays when the window comes back: the settings file
    // holds other values.
    QByteArray settings = "[TfrmMain]\nComPort1.Baud=9600\nComPort1.ComNumber=9\nfedProgramm.Text=old.hex\n";
    for (const TOptionBox& box : TProgram::OptionBoxes())
        settings += QByteArray(box.Name) + ".Checked=" + Stored(!box.Design) + "\n";
    // Written after the window has read its settings, so these values can get in only if coming
    // back from the terminal restores them. A plain hide and show does restore, as the test of
    // showing again demands; this way back must not.
    WriteFile(SettingsFile(), settings);
    window->ComPort1->SetBaud(115200);
    window->ComPort1->SetComNumber(4);
    window->fedProgramm->SetText(Path("new.hex"));
    // Removed here so that a handler found after the terminal must have been attached by the
    // window on its return.
    window->ComPort1->OnTriggerAvail = nullptr;
    window->actTestTerminal1->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(bool(window->ComPort1->OnTriggerAvail)) << "the window's data handler is attached again";
    EXPECT_EQ(window->ComPort1->Baud(), 115200);
    EXPECT_EQ(window->ComPort1->ComNumber(), 4);
    for (const TOptionBox& box : TProgram::OptionBoxes())
        EXPECT_EQ(box.In(*window)->isChecked(), box.Design) << box.Name;
    EXPECT_EQ(window->fedProgramm->Text(), Path("new.hex"));
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_EQ(opened, QStringList({"frmComPortSettings", "frmTestTerminal"}));
    EXPECT_EQ(dialogs.Messages, Messages{});

    // The window's own close still writes them.
    window->close();
    QSettings written(SettingsFile(), QSettings::IniFormat);
    // 115200 has replaced the 9600 written above and 4 the 9, so the close saves the window's
    // values over those in the file.
    EXPECT_EQ(written.value("TfrmMain/ComPort1.Baud").toString(), "115200");
    EXPECT_EQ(written.value("TfrmMain/ComPort1.ComNumber").toString(), "4");
    if (TProgram::StoresFileNamesAndBoxes) {
        for (const TOptionBox& box : TProgram::OptionBoxes())
            EXPECT_EQ(written.value(QString("TfrmMain/%1.Checked").arg(box.Name)).toByteArray(), Stored(box.Design))
                << box.Name;
    }
}

// ---------------------------------------------------------------------------------------
// Generating a stream

TEST_F(GenerateTest, WritesExactlyTheStreamTheCoreBuilds)
{
    const std::vector<TOptionBox> boxes = TProgram::OptionBoxes();
    std::vector<std::vector<uint8_t>> seen;
    // Each number is one combination of boxes, with bit k for box k. With two boxes it runs from 0
    // to 3, and 2 means the first off and the second on. The shifts bind tighter than the
    // comparison and the "&".
    for (unsigned checked = 0; checked < 1u << boxes.size(); ++checked) {
        std::string name;
        for (size_t k = 0; k < boxes.size(); ++k) {
            const bool on = checked >> k & 1u;
            boxes[k].In(*window)->setChecked(on);
            name += std::string(boxes[k].Name) + (on ? " on " : " off ");
        }
        SCOPED_TRACE(name);
        // Both ExpectedStream and Generate reset the pseudo-random generator first. Without that,
        // the second of the two would draw other numbers and the bytes could differ.
        const std::vector<uint8_t> expected = ExpectedStream();
        // An empty expectation is ruled out first, since it could equal an output file that was
        // never written.
        ASSERT_FALSE(expected.empty());
        Generate();
        EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(expected));
        ASSERT_NE(window->Stream(), nullptr);
        EXPECT_EQ(window->Stream()->Bytes(), expected);
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        // Each check box changes the stream.
        for (const auto& other : seen)
            EXPECT_NE(other, expected);
        // Each new stream is compared with those of all combinations before it, so by the end each
        // pair has been compared once.
        seen.push_back(expected);
    }
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(GenerateTest, ImageNameWithBlanksIsReadThroughFileName)
{
    WriteFile(Path("fw image.hex"), TwoRunImage());
    window->fedProgramm->SetText(Path("fw image.hex"));
    Generate();
    EXPECT_EQ(dialogs.Messages, Messages{});
    // The expected stream is built from image.hex, which holds the same records as the file with
    // the blank, so the bytes must agree although the names differ.
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedStream()));
}

TEST_F(GenerateTest, AnExistingOutputIsReplacedNeverAppendedTo)
{
    // The whole file is compared, so 4096 old bytes left in front by an append, or any rest of
    // them behind a shorter stream, would show.
    const QByteArray longer(4096, '\x5A');
    WriteFile(Path("out.bin"), longer);
    Generate();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedStream()));
    // The same inputs give the same bytes again.
    Generate();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedStream()));
}

TEST_F(GenerateTest, FailuresShowTheirTextAndLeaveTheOutputFileAsItWas)
{
    // These names have to match the ones ExpectTheBuildToFail uses, as the messages quote the full
    // path.
    const std::string missing = Path("missing.cfg").toStdString();
    const std::string noImage = Path("none.hex").toStdString();
    const std::string inBad = " in the configuration file \"" + Path("bad.cfg").toStdString() + "\"";
    const std::string image = Path("case.hex").toStdString();
    // A complete image with its end record, so that in the configuration cases the configuration
    // is the part that stops the build.
    const QByteArray data = Text(coretest::IntelRecords(0x100, coretest::Pattern(32)) + coretest::IntelEnd);
    // Faults in a value's text name the key and the file. "01G20304" is read in pairs 01, G2, 03,
    // 04, so byte 2 is at fault; "010203" has 6 digits where 8 are needed. The two page sizes at
    // the end are valid integers, pass the reading, and fail later in the calculation with a bare
    // message.
    const TFailedBuild cases[] = {
        {"no configuration named", "", data, {{Kind::Plain, "Configuration file?", {}}}},
        {"configuration missing",
         "<none>",
         data,
         {{Kind::Error, EFOpenError(missing, SystemErrorText(ENOENT)).Message(), {}}}},
        {"page size not an integer",
         "PAGE_SIZE=12x\nMEM_SIZE=1\nSIGNATURE=01020304\n",
         data,
         {{Kind::Error, "'12x' is not a valid integer value (PAGE_SIZE" + inBad + ")", {}}}},
        {"signature pair not hex",
         "PAGE_SIZE=128\nMEM_SIZE=1\nSIGNATURE=01G20304\n",
         data,
         {{Kind::Error,
           "'$G2' is not a valid integer value (SIGNATURE" + inBad + ": byte 2 is not two hex digits)",
           {}}}},
        {"signature short",
         "PAGE_SIZE=128\nMEM_SIZE=1\nSIGNATURE=010203\n",
         data,
         {{Kind::Error, "Range check error (SIGNATURE" + inBad + ": 6 hex digits given, 8 needed)", {}}}},
        {"signature missing",
         "PAGE_SIZE=128\nMEM_SIZE=1\n",
         data,
         {{Kind::Error, "Range check error (SIGNATURE" + inBad + ": missing)", {}}}},
        {"image missing",
         KeyedConfig,
         "",
         {{Kind::Error, EFOpenError(noImage, SystemErrorText(ENOENT)).Message(), {}}}},
        // A download cut off at the end of a line: the records it holds, no end record.
        {"image cut off",
         KeyedConfig,
         Text(coretest::IntelRecords(0x100, coretest::Pattern(32))),
         {{Kind::Error,
           "The image file \"" + image + "\" ends without an end record (type 01); the file may be cut off",
           {}}}},
        {"page size zero",
         "PAGE_SIZE=0\nMEM_SIZE=1\nSIGNATURE=01020304\n",
         data,
         {{Kind::Error, "Division by zero", {}}}},
        {"page size negative",
         "PAGE_SIZE=-128\nMEM_SIZE=1\nSIGNATURE=01020304\n",
         data,
         {{Kind::Error, "Range check error", {}}}},
    };
    for (const TFailedBuild& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases run on the same window. The helper sets the three file names anew and clears
        // the recorded messages, so a case does not depend on the one before.
        ExpectTheBuildToFail(*window, c);
    }
}

TEST_F(GenerateTest, OutputThatCannotBeCreatedKeepsTheBuiltStream)
{
    // The output name has no part in the stream, so one expectation serves all three cases.
    const std::vector<uint8_t> expected = ExpectedStream();
    const struct {
        const char* name;
        QString text;
        std::string file;
    } cases[] = {
        {"no such folder", '"' + Path("no such dir/out.bin") + '"', Path("no such dir/out.bin").toStdString()},
        {"no name", QString(), ""},
        {"a folder", dir.path(), dir.path().toStdString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Messages.clear();
        window->fedOutput->SetText(c.text);
        Generate();
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
        // rfind with position 0 finds the text only at the very start, so this is a "begins with"
        // test. What follows is the reason, which is left open here.
        EXPECT_EQ(dialogs.Messages[0].Text.rfind("Cannot create file \"" + c.file + "\". ", 0), 0u)
            << dialogs.Messages[0].Text;
        // The failure comes after the build, so the stream stays available, unlike after a build
        // that stopped, which leaves none.
        ASSERT_NE(window->Stream(), nullptr);
        EXPECT_EQ(window->Stream()->Bytes(), expected);
    }
}

// ---------------------------------------------------------------------------------------
// One build after another

TEST_F(GenerateTest, AStreamDependsOnlyOnItsOwnFilesNotOnTheBuildBefore)
{
    // Nothing is chosen, so both windows build with their boxes in the design state.
    ExpectAStreamOfItsOwnFilesOnly([](TfrmMain&) {});
}

// ---------------------------------------------------------------------------------------
// File names with blanks

TEST_F(GenerateTest, AnOutputNameWithABlankGetsTheStreamAndNoOtherFileIsTouched)
{
    // The expected bytes are computed before the check calls back, from files whose names hold no
    // blank. The callback types the name it is given and builds.
    CheckAnOutputNameWithABlank(dir.path(), AsBytes(ExpectedStream()), [&](const QString& text) {
        window->fedOutput->SetText(text);
        Generate();
        if (TProgram::StoresFileNamesAndBoxes) {
            // The settings file keeps the text as typed.
            window->close();
            // The close has to come first, as it writes the file the new window reads. The new
            // window is complete before the assignment destroys the old one.
            window = ShownWindow();
            // Text gives what was typed and FileName the name understood from it; both must
            // survive the restart.
            EXPECT_EQ(window->fedOutput->Text(), text);
            EXPECT_EQ(window->fedOutput->FileName(), Path("dir/fw backup.bin"));
        }
    });
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(GenerateTest, AMissingFileWithABlankIsReportedNotTheFileBeforeTheBlank)
{
    CheckAMissingInputWithABlank(dir.path(), window->fedConfiguration, window->fedProgramm, Path("out.bin"), [&] {
        // Cleared so that the messages returned belong to this one build, however often the check
        // calls back.
        dialogs.Messages.clear();
        Generate();
        return dialogs.Messages;
    });
}
