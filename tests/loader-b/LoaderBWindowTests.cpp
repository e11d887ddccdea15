// OstremB's main window: its design state, what it stores, its start-up and close, the
// packet buffer, the menu's two windows and saving a stream.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BlankNameChecks.h"
#include "EventPump.h"
#include "ImageText.h"
#include "PtyMaster.h"
#include "WindowTestSupport.h"
#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "loader-b/main.h"
#include "rtl/SysUtils.h"

using forms::TDialogRecorder;
using windowtest::AsBytes;
using windowtest::ReadFile;
using windowtest::WriteFile;
using Kind = rtl::MessageKind;
using Messages = std::vector<TDialogRecorder::TMessage>;

namespace {

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 2000)
{
    return testsupport::QWaitUntil(condition, milliseconds, 5);
}

std::string Panel(const TfrmMain& window, int index) { return window.StatusBar->PanelText(index).toStdString(); }

QByteArray Text(const std::string& text) { return QByteArray::fromStdString(text); }

const QByteArray KeyedConfig = "PAGE_SIZE = 128\r\nMEM_SIZE=65536\r\n"
                               "KEY1=0123456789ABCDEF0123456789ABCDEF0123\r\n"
                               "INITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\r\n"
                               "SIGNATURE=A1B2C3D4\r\n";

// A window whose settings file lies in a directory of the test's own.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override { forms::SetCursor(forms::crDefault); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    std::unique_ptr<TfrmMain> NewWindow() { return std::make_unique<TfrmMain>(programPath); }
    // Shown, with DelayedInit done.
    std::unique_ptr<TfrmMain> ShownWindow()
    {
        auto window = NewWindow();
        window->show();
        EXPECT_TRUE(WaitFor([&] { return !window->StatusBar->PanelText(0).isEmpty(); }));
        return window;
    }

    QTemporaryDir dir;
    QString programPath = dir.filePath("OstremB");
    TDialogRecorder dialogs;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Design state, start-up and close

TEST_F(WindowTest, StartsInItsDesignStateAndShowsThePortAfterTheDelay)
{
    auto window = NewWindow();
    EXPECT_EQ(window->objectName(), "frmMain");
    EXPECT_EQ(window->ComPort1->objectName(), "ComPort1");
    EXPECT_EQ(window->windowTitle(), "Varnel loader");
    EXPECT_EQ(window->FormStorage1->IniFileName(), Path("OstremB.ini"));
    EXPECT_EQ(window->FormStorage1->StoredProps,
              QStringList({"ComPort1.Baud", "ComPort1.ComNumber", "ComPort1.DataBits", "ComPort1.DTR",
                           "ComPort1.Parity", "ComPort1.RTS", "ComPort1.StopBits", "cbErase.Checked",
                           "cbLBLEN.Checked", "cbUncrypted.Checked", "fedConfiguration.Text", "fedOutput.Text",
                           "fedProgramm.Text"}));
    EXPECT_TRUE(window->cbErase->isChecked());
    EXPECT_FALSE(window->cbLBLEN->isChecked());
    EXPECT_FALSE(window->cbUncrypted->isChecked());
    EXPECT_TRUE(window->fedProgramm->Filter.isEmpty());
    EXPECT_TRUE(window->BitBtn1->isDefault());
    ASSERT_EQ(window->MainMenu1->actions().size(), 2);
    EXPECT_EQ(window->MainMenu1->actions()[0]->text(), "COM port settings");
    EXPECT_EQ(window->MainMenu1->actions()[1]->text(), "Terminal");
    ASSERT_EQ(window->StatusBar->PanelCount(), 2);
    EXPECT_EQ(window->StatusBar->Panel(0)->width(), 300);
    EXPECT_EQ(window->StatusBar->Panel(1)->width(), 50);
    EXPECT_EQ(window->ComPort1->TraceName(), "COMPORT.TRC");
    EXPECT_EQ(window->ComPort1->LogName(), "COMPORT.LOG");

    window->show();
    EXPECT_EQ(window->size(), QSize(870, 293));
    EXPECT_EQ(Panel(*window, 0), "");
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_EQ(window->Timer1->Interval(), 100);

    ASSERT_TRUE(WaitFor([&] { return !window->StatusBar->PanelText(0).isEmpty(); }));
    EXPECT_EQ(Panel(*window, 0), "Com0 57600 8 N 1. Port close");
    EXPECT_EQ(Panel(*window, 1), "");
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(WindowTest, CaptionsAreTheFormsAndReadableAtTheDesignSize)
{
    auto window = ShownWindow();
    const struct {
        QWidget* control;
        QString text;
        const char* caption;
    } captions[] = {
        {window->Label1, window->Label1->text(), "Файл конфигурации:"},
        {window->Label2, window->Label2->text(), "HEX файл с загружаемой программой:"},
        {window->cbErase, window->cbErase->text(), "Стирать перед программированием"},
        {window->cbLBLEN, window->cbLBLEN->text(), "Установить защиту от считывания"},
        {window->cbUncrypted, window->cbUncrypted->text(), "Генерировать незашифрованный поток"},
        {window->Label5, window->Label5->text(), "Выходной файл:"},
        {window->bbStart, window->bbStart->text(), "Сгенерировать загрузочный файл"},
        {window->BitBtn1, window->BitBtn1->text(), "Загрузить в устройство"},
        {window->BitBtn2, window->BitBtn2->text(), "&Выход"},
    };
    const QFontMetrics metrics(window->font());
    for (const auto& c : captions) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.text, QString::fromUtf8(c.caption));
        for (QChar ch : c.text)
            EXPECT_TRUE(metrics.inFont(ch)) << " U+" << std::hex << ch.unicode();
        // Nothing is cut: every control has at least the room its text asks for.
        EXPECT_GE(c.control->width(), c.control->minimumSizeHint().width());
        EXPECT_GE(c.control->height(), c.control->minimumSizeHint().height());
        EXPECT_TRUE(window->rect().contains(QRect(c.control->mapTo(window.get(), QPoint(0, 0)), c.control->size())));
    }
    EXPECT_GE(window->centralWidget()->height(), window->centralWidget()->minimumSizeHint().height());
}

TEST_F(WindowTest, TheThirteenStoredPropertiesComeBackAtTheNextStart)
{
    const QString withBlank = Path("my image.hex");
    {
        auto window = ShownWindow();
        window->move(120, 90);
        window->resize(900, 320);
        TComPort* port = window->ComPort1;
        port->SetComNumber(3);
        port->SetBaud(115200);
        port->SetDataBits(7);
        port->SetParity(pOdd);
        port->SetStopBits(2);
        port->SetDTR(false);
        port->SetRTS(false);
        window->cbErase->setChecked(false);
        window->cbLBLEN->setChecked(true);
        window->cbUncrypted->setChecked(true);
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedProgramm->SetFileName(withBlank);
        window->fedOutput->SetText(Path("out.bin"));
        window->close();
    }
    QSettings written(Path("OstremB.ini"), QSettings::IniFormat);
    EXPECT_EQ(written.value("TfrmMain/cbLBLEN.Checked").toString(), "True");
    EXPECT_EQ(written.value("TfrmMain/fedOutput.Text").toString(), Path("out.bin"));

    auto window = ShownWindow();
    EXPECT_EQ(window->pos(), QPoint(120, 90));
    EXPECT_EQ(window->size(), QSize(900, 320));
    EXPECT_EQ(Panel(*window, 0), "Com3 115200 7 O 2. Port close");
    EXPECT_FALSE(window->ComPort1->DTR());
    EXPECT_FALSE(window->ComPort1->RTS());
    EXPECT_FALSE(window->cbErase->isChecked());
    EXPECT_TRUE(window->cbLBLEN->isChecked());
    EXPECT_TRUE(window->cbUncrypted->isChecked());
    EXPECT_EQ(window->fedConfiguration->FileName(), Path("device.cfg"));
    // A name with a blank comes back whole.
    EXPECT_EQ(window->fedProgramm->FileName(), withBlank);
    EXPECT_EQ(window->fedOutput->FileName(), Path("out.bin"));
}

TEST_F(WindowTest, ShowingAgainRestoresAgainButArmsNoSecondDelayedInit)
{
    WriteFile(Path("OstremB.ini"), "[TfrmMain]\nComPort1.Baud=19200\ncbLBLEN.Checked=True\n");
    auto window = ShownWindow();
    EXPECT_EQ(Panel(*window, 0), "Com0 19200 8 N 1. Port close");

    window->ComPort1->SetBaud(300);
    window->cbLBLEN->setChecked(false);
    window->StatusBar->SetPanelText(0, "marker");
    // As the test terminal's launcher hides and shows the window.
    window->hide();
    window->show();
    EXPECT_EQ(window->ComPort1->Baud(), 19200);
    EXPECT_TRUE(window->cbLBLEN->isChecked());
    EXPECT_FALSE(window->Timer1->Enabled());
    QTest::qWait(250);
    EXPECT_EQ(Panel(*window, 0), "marker");
}

TEST_F(WindowTest, ClosingWithThePortOpenClosesItAndUnhooksTheHandler)
{
    testsupport::TPtyMaster pty(testsupport::TPtyLine::Raw);
    ASSERT_TRUE(pty.Ready());
    WriteFile(Path("OstremB.ini"), "[ComPorts]\nCOM5=" + pty.SlavePath() + "\n[TfrmMain]\nComPort1.ComNumber=5\n");
    auto window = ShownWindow();
    window->ComPort1->SetOpen(true);
    EXPECT_EQ(Panel(*window, 0), "Com5 57600 8 N 1. Port open");
    window->ComPort1->OnTriggerAvail = [](TComPort*, uint16_t) {};

    QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_FALSE(bool(window->ComPort1->OnTriggerAvail));
    EXPECT_TRUE(QFile::exists(Path("OstremB.ini")));
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(WindowTest, ClosingWithinTheFirst100msRaisesNothing)
{
    auto window = NewWindow();
    window->show();
    window->close();
    QTest::qWait(200);
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(WindowTest, EnterStartsALoadUnlessAnotherButtonHasTheFocus)
{
    auto window = ShownWindow();
    window->activateWindow();
    QSignalSpy loads(window->actLoadToDevice, &QAction::triggered);
    QSignalSpy builds(window->actGenerateStream, &QAction::triggered);
    QTest::keyClick(window->fedConfiguration->Editor(), Qt::Key_Return);
    EXPECT_EQ(loads.count(), 1);
    QTest::keyClick(window->fedOutput->Editor(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(loads.count(), 2);
    QTest::keyClick(window->fedOutput->Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(loads.count(), 2);
    window->bbStart->setFocus();
    QTest::keyClick(window->bbStart, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(builds.count(), 1);
    EXPECT_EQ(loads.count(), 2);
    // Each attempt stopped at the empty configuration name.
    EXPECT_EQ(dialogs.Messages, Messages(3, {Kind::Plain, "Configuration file?", {}}));
}

// ---------------------------------------------------------------------------------------
// The packet buffer

TEST_F(WindowTest, PreparePacketBufferHoldsAFullPageInWholeBlocks)
{
    auto window = NewWindow();
    const struct {
        int32_t pageSize, packetSize, length;
    } cases[] = {
        {0, 16, 20}, {5, 16, 20}, {6, 32, 36}, {128, 144, 148}, {256, 272, 276}, {512, 528, 532}, {-11, 0, 4},
    };
    for (const auto& c : cases) {
        window->PreparePacketBuffer(c.pageSize);
        EXPECT_EQ(window->Core().FPacketSize, c.packetSize) << c.pageSize;
        EXPECT_EQ(window->Core().FPacket.size(), size_t(c.length)) << c.pageSize;
    }

    const struct {
        int32_t pageSize;
        const char* text;
    } errors[] = {
        {INT_MAX, "Integer overflow"},
        {INT_MAX - 25, "Integer overflow"},
        {-100, "Range check error"},
        {INT_MIN, "Range check error"},
    };
    for (const auto& e : errors) {
        try {
            window->PreparePacketBuffer(e.pageSize);
            ADD_FAILURE() << e.pageSize << " raised nothing";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), e.text) << e.pageSize;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The menu's two windows

TEST_F(WindowTest, MenuOpensTheSettingsDialogAndTheTerminalAndTheWindowComesBack)
{
    auto window = ShownWindow();
    // Closes whichever modal window is up, as a user pressing Escape would.
    QStringList opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened << modal->objectName();
            modal->close();
        }
    });
    closer.start(50);

    window->StatusBar->SetPanelText(0, "marker");
    window->actSetComPortOpt1->trigger();
    EXPECT_EQ(Panel(*window, 0), "Com0 57600 8 N 1. Port close");

    // What the user set since the start stays when the window comes back: the settings file
    // holds other values.
    WriteFile(Path("OstremB.ini"), "[TfrmMain]\nComPort1.ComNumber=9\ncbLBLEN.Checked=True\nfedProgramm.Text=old.hex\n");
    window->ComPort1->SetComNumber(4);
    window->fedProgramm->SetText(Path("new.hex"));
    window->ComPort1->OnTriggerAvail = nullptr;
    window->actTestTerminal1->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(bool(window->ComPort1->OnTriggerAvail)) << "the window's data handler is attached again";
    EXPECT_EQ(window->ComPort1->ComNumber(), 4);
    EXPECT_FALSE(window->cbLBLEN->isChecked());
    EXPECT_EQ(window->fedProgramm->Text(), Path("new.hex"));
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_EQ(opened, QStringList({"frmComPortSettings", "frmTestTerminal"}));
    EXPECT_EQ(dialogs.Messages, Messages{});

    // The window's own close still writes them.
    window->close();
    QSettings written(Path("OstremB.ini"), QSettings::IniFormat);
    EXPECT_EQ(written.value("TfrmMain/ComPort1.ComNumber").toString(), "4");
    EXPECT_EQ(written.value("TfrmMain/cbLBLEN.Checked").toString(), "False");
}

// ---------------------------------------------------------------------------------------
// Generating a stream

namespace {

class GenerateTest : public WindowTest {
protected:
    void SetUp() override
    {
        WriteFile(Path("device.cfg"), KeyedConfig);
        // Two runs with a gap, the first not on a page boundary.
        WriteFile(Path("image.hex"), Text(coretest::IntelRecords(0x1F0, coretest::Pattern(300, 1)) +
                                          coretest::IntelRecords(0x600, coretest::Pattern(40, 2)) +
                                          coretest::IntelEnd + "\n"));
        window = ShownWindow();
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedProgramm->SetText(Path("image.hex"));
        window->fedOutput->SetText(Path("out.bin"));
    }

    // The bytes the core builds from the same inputs.
    std::vector<uint8_t> ExpectedStream(const QString& image, bool erase, bool lblen, bool uncrypted)
    {
        TRijndael aes;
        TLoaderBCore core(aes);
        TLoaderBOptions options;
        options.ConfigFile = Path("device.cfg").toStdString();
        options.ImageFile = image.toStdString();
        options.cbErase = erase;
        options.cbLBLEN = lblen;
        options.cbUncrypted = uncrypted;
        TMemoryStream stream;
        core.BuildProgramStream(options, stream);
        return stream.Bytes();
    }

    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(GenerateTest, WritesExactlyTheStreamTheCoreBuilds)
{
    const struct {
        bool erase, lblen, uncrypted;
    } cases[] = {{true, false, false}, {false, false, false}, {true, true, false}, {false, true, true}};
    std::vector<std::vector<uint8_t>> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "erase " << c.erase << " lblen " << c.lblen << " plain " << c.uncrypted);
        window->cbErase->setChecked(c.erase);
        window->cbLBLEN->setChecked(c.lblen);
        window->cbUncrypted->setChecked(c.uncrypted);
        const std::vector<uint8_t> expected = ExpectedStream(Path("image.hex"), c.erase, c.lblen, c.uncrypted);
        window->actGenerateStream->trigger();
        EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(expected));
        ASSERT_NE(window->Stream(), nullptr);
        EXPECT_EQ(window->Stream()->Bytes(), expected);
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        // Each check box changes the stream.
        for (const auto& other : seen)
            EXPECT_NE(other, expected);
        seen.push_back(expected);
    }
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(GenerateTest, WithoutAnImageTheStreamHoldsTheClosingPacketsAlone)
{
    window->fedProgramm->SetText(QString());
    window->cbUncrypted->setChecked(true);
    // Count 13, signature, the record, the zero byte, the CRC.
    const auto record = [](const QByteArray& packet) { return packet.mid(6, 6).toHex().toStdString(); };
    window->actGenerateStream->trigger();
    const QByteArray alone = ReadFile(Path("out.bin"));
    ASSERT_EQ(alone.size(), 15);
    EXPECT_EQ(record(alone), "070000000000");

    window->cbLBLEN->setChecked(true);
    window->actGenerateStream->trigger();
    const QByteArray both = ReadFile(Path("out.bin"));
    ASSERT_EQ(both.size(), 30);
    EXPECT_EQ(record(both.left(15)), "06ff00000000");
    EXPECT_EQ(both.mid(15), alone);
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(GenerateTest, AnExistingOutputIsReplacedNeverAppendedTo)
{
    const QByteArray longer(4096, '\x5A');
    WriteFile(Path("out.bin"), longer);
    window->actGenerateStream->trigger();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedStream(Path("image.hex"), true, false, false)));
    // The same inputs give the same bytes again.
    window->actGenerateStream->trigger();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedStream(Path("image.hex"), true, false, false)));
}

TEST_F(GenerateTest, FailuresShowTheirTextAndLeaveTheOutputFileAsItWas)
{
    const std::string missing = Path("missing.cfg").toStdString();
    const std::string noImage = Path("none.hex").toStdString();
    const std::string inBad = " in the configuration file \"" + Path("bad.cfg").toStdString() + "\"";
    const QByteArray data = Text(coretest::IntelRecords(0x100, coretest::Pattern(32)) + coretest::IntelEnd);
    const std::string image = Path("case.hex").toStdString();
    QByteArray badSum = data;
    badSum[badSum.indexOf('\n') - 1] = badSum[badSum.indexOf('\n') - 1] == '0' ? '1' : '0';
    const struct {
        const char* name;
        QByteArray config; // empty: no configuration named
        QByteArray image;  // empty: the file named does not exist
        Messages expected;
    } cases[] = {
        {"no configuration named", "", data, {{Kind::Plain, "Configuration file?", {}}}},
        {"configuration missing", "<none>", data,
         {{Kind::Error, EFOpenError(missing, SystemErrorText(ENOENT)).Message(), {}}}},
        {"page size not an integer", "PAGE_SIZE=12x\nMEM_SIZE=1\nSIGNATURE=01020304\n", data,
         {{Kind::Error, "'12x' is not a valid integer value (PAGE_SIZE" + inBad + ")", {}}}},
        {"signature short", "PAGE_SIZE=128\nMEM_SIZE=1\nSIGNATURE=010203\n", data,
         {{Kind::Error, "Range check error (SIGNATURE" + inBad + ": 6 hex digits given, 8 needed)", {}}}},
        {"image missing", KeyedConfig, "", {{Kind::Error, EFOpenError(noImage, SystemErrorText(ENOENT)).Message(), {}}}},
        {"record checksum", KeyedConfig, badSum,
         {{Kind::Error,
           "Wrong checksum! Line 1 of the image file \"" + image + "\": the bytes add up to 0xF9, not 0", {}}}},
        {"record type", KeyedConfig, Text(coretest::IntelLine(6, 0, {1, 2}) + "\n"),
         {{Kind::Error,
           "Wrong dtype! Line 1 of the image file \"" + image +
               "\": type 06 is not an Intel HEX record type (00 to 05)",
           {}}}},
        {"image cut off", KeyedConfig, Text(coretest::IntelRecords(0x100, coretest::Pattern(32))),
         {{Kind::Error,
           "The image file \"" + image + "\" ends without an end record (type 01); the file may be cut off", {}}}},
        {"page size zero", "PAGE_SIZE=0\nMEM_SIZE=1\nSIGNATURE=01020304\n", data,
         {{Kind::Error, "Division by zero", {}}}},
        {"page size negative", "PAGE_SIZE=-128\nMEM_SIZE=1\nSIGNATURE=01020304\n", data,
         {{Kind::Error, "Range check error", {}}}},
        {"page size past the count field", "PAGE_SIZE=70000\nMEM_SIZE=1\nSIGNATURE=01020304\n", data,
         {{Kind::Error, "PAGE_SIZE 70000 does not fit the 16-bit count field of a command (at most 65535)", {}}}},
    };
    const QByteArray kept = AsBytes(coretest::Pattern(700, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.config.isEmpty())
            window->fedConfiguration->SetText(QString());
        else if (c.config == "<none>")
            window->fedConfiguration->SetText(Path("missing.cfg"));
        else {
            WriteFile(Path("bad.cfg"), c.config);
            window->fedConfiguration->SetText(Path("bad.cfg"));
        }
        if (c.image.isEmpty())
            window->fedProgramm->SetText(Path("none.hex"));
        else {
            WriteFile(Path("case.hex"), c.image);
            window->fedProgramm->SetText(Path("case.hex"));
        }
        window->fedOutput->SetText(Path("kept.bin"));
        WriteFile(Path("kept.bin"), kept);
        dialogs.Messages.clear();
        std::vector<forms::TCursor> cursorsSeen;
        dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) { cursorsSeen.push_back(forms::CurrentCursor()); };

        window->actGenerateStream->trigger();
        EXPECT_EQ(dialogs.Messages, c.expected);
        EXPECT_EQ(ReadFile(Path("kept.bin")), kept);
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        // The plain box comes while the build runs, the error boxes after it has ended.
        ASSERT_EQ(cursorsSeen.size(), 1u);
        EXPECT_EQ(cursorsSeen[0], c.expected[0].Kind == Kind::Plain ? forms::crHourGlass : forms::crDefault);
        EXPECT_EQ(window->Stream(), nullptr) << "no stream is held from a build that stopped";
        dialogs.OnMessage = nullptr;
    }
}

TEST_F(GenerateTest, OutputThatCannotBeCreatedKeepsTheBuiltStream)
{
    const std::vector<uint8_t> expected = ExpectedStream(Path("image.hex"), true, false, false);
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
        window->actGenerateStream->trigger();
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
        EXPECT_EQ(dialogs.Messages[0].Text.rfind("Cannot create file \"" + c.file + "\". ", 0), 0u)
            << dialogs.Messages[0].Text;
        ASSERT_NE(window->Stream(), nullptr);
        EXPECT_EQ(window->Stream()->Bytes(), expected);
    }
}

// ---------------------------------------------------------------------------------------
// One build after another

// A user switches between two devices' configurations: the second device's stream is the one
// a window that has built nothing before gives, whatever the first file held (device.cfg
// gives an initial vector, other.cfg none).
TEST_F(GenerateTest, AStreamDependsOnlyOnItsOwnFilesNotOnTheBuildBefore)
{
    WriteFile(Path("other.cfg"), "PAGE_SIZE=64\r\nMEM_SIZE=1\r\nKEY1=FEDCBA9876543210FEDCBA9876543210FEDC\r\n"
                                 "SIGNATURE=0A0B0C0D\r\n");
    window->actGenerateStream->trigger();
    window->fedConfiguration->SetText(Path("other.cfg"));
    window->actGenerateStream->trigger();

    auto first = ShownWindow();
    first->fedConfiguration->SetText(Path("other.cfg"));
    first->fedProgramm->SetText(Path("image.hex"));
    first->fedOutput->SetText(Path("first.bin"));
    first->actGenerateStream->trigger();
    EXPECT_EQ(ReadFile(Path("out.bin")), ReadFile(Path("first.bin")));
    EXPECT_EQ(dialogs.Messages, Messages{});
}

// ---------------------------------------------------------------------------------------
// File names with blanks

TEST_F(GenerateTest, AnOutputNameWithABlankGetsTheStreamAndComesBackWholeAtTheNextStart)
{
    windowtest::CheckAnOutputNameWithABlank(dir.path(), AsBytes(ExpectedStream(Path("image.hex"), true, false, false)),
                                            [&](const QString& text) {
                                                window->fedOutput->SetText(text);
                                                window->actGenerateStream->trigger();
                                                // The settings file keeps the text as typed.
                                                window->close();
                                                window = ShownWindow();
                                                EXPECT_EQ(window->fedOutput->Text(), text);
                                                EXPECT_EQ(window->fedOutput->FileName(), Path("dir/fw backup.bin"));
                                            });
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(GenerateTest, AMissingFileWithABlankIsReportedNotTheFileBeforeTheBlank)
{
    windowtest::CheckAMissingInputWithABlank(dir.path(), window->fedConfiguration, window->fedProgramm,
                                             Path("out.bin"), [&] {
                                                 dialogs.Messages.clear();
                                                 window->actGenerateStream->trigger();
                                                 return dialogs.Messages;
                                             });
}

// ---------------------------------------------------------------------------------------
// Names in the settings file

TEST_F(GenerateTest, NamesInTheSettingsFileReachTheSystemAsTheirBytes)
{
    // A folder whose name is no UTF-8, as a settings file from another system may name it.
    const std::string folder = QFile::encodeName(Path("caf")).toStdString() + "\xE9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const struct TRemove {
        std::string path;
        ~TRemove() { std::filesystem::remove_all(path); }
    } removeFolder{folder};
    const auto copy = [](const QString& from, const std::string& to) {
        std::ofstream(to, std::ios::binary) << ReadFile(from).toStdString();
    };
    copy(Path("device.cfg"), folder + "/device.cfg");
    copy(Path("image.hex"), folder + "/\xE9t\xE9.hex");
    const std::string output = folder + "/out \xFF.bin";
    const std::string settings = "[TfrmMain]\nfedConfiguration.Text=" + folder + "/device.cfg\nfedProgramm.Text=" +
                                 folder + "/\xE9t\xE9.hex\nfedOutput.Text=" + output + "\n";
    window->close();
    WriteFile(Path("OstremB.ini"), settings);
    window = ShownWindow();

    window->actGenerateStream->trigger();
    EXPECT_EQ(dialogs.Messages, Messages{});
    std::ifstream written(output, std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(QByteArray::fromStdString(stream), AsBytes(ExpectedStream(Path("image.hex"), true, false, false)));
    // Closing writes the names back as they were.
    window->close();
    EXPECT_TRUE(ReadFile(Path("OstremB.ini")).startsWith(QByteArray::fromStdString(settings)));
}
