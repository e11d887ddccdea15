#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "BlankNameChecks.h"
#include "EventPump.h"
#include "ImageText.h"
#include "WindowTestSupport.h"
#include "PortMapFile.h"
#include "PtyMaster.h"
#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "loader-common/ProgramBody.h"
#include "loader-a/main.h"
#include "rtl/Random.h"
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

// One Intel HEX data record.
QByteArray HexRecord(int address, const QByteArray& data)
{
    QByteArray record;
    record.append(char(data.size()));
    record.append(char(address >> 8));
    record.append(char(address));
    record.append(char(0));
    record.append(data);
    uint8_t sum = 0;
    for (char c : record)
        sum = uint8_t(sum + uint8_t(c));
    record.append(char(uint8_t(-sum)));
    return ':' + record.toHex().toUpper() + "\r\n";
}

// An image of count bytes from address on, in records of 16 bytes.
QByteArray HexImage(int address, int count)
{
    QByteArray image;
    for (int offset = 0; offset < count; offset += 16) {
        QByteArray data;
        for (int i = offset; i < std::min(count, offset + 16); ++i)
            data.append(char(i * 7 + 3));
        image += HexRecord(address + offset, data);
    }
    return image + ":00000001FF\r\n";
}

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
    std::unique_ptr<TfrmMain> ShownWindow()
    {
        auto window = NewWindow();
        window->show();
        EXPECT_TRUE(WaitFor([&] { return window->HexFile() != nullptr; }));
        return window;
    }

    QTemporaryDir dir;
    QString programPath = dir.filePath("OstremA");
    TDialogRecorder dialogs;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Start-up and close

TEST(SettingsFileName, IsTheProgramNameWithIniBesideIt)
{
    const struct {
        const char* program;
        const char* settings;
    } cases[] = {
        {"/opt/ostrem/OstremA", "/opt/ostrem/OstremA.ini"},
        {"/opt/my.tools/OstremA", "/opt/my.tools/OstremA.ini"},
        {"/opt/bin/tool.exe", "/opt/bin/tool.ini"},
        {"/opt/bin/tool.v2.exe", "/opt/bin/tool.v2.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainSettingsFileName(c.program).toStdString(), c.settings) << c.program;
}

TEST_F(WindowTest, FirstRunShowsTheDefaultPortAfterTheDelayAtTheDesignPlacement)
{
    auto window = NewWindow();
    EXPECT_EQ(window->objectName(), "frmMain");
    EXPECT_EQ(window->windowTitle(), "Varnel loader");
    EXPECT_EQ(window->FormStorage1->IniFileName(), Path("OstremA.ini"));
    window->show();
    EXPECT_EQ(window->pos(), QPoint(431, 262));
    EXPECT_EQ(window->size(), QSize(653, 345));
    EXPECT_EQ(window->StatusBar->PanelText(0), "");
    EXPECT_EQ(window->HexFile(), nullptr);
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_EQ(window->Timer1->Interval(), 100);

    ASSERT_TRUE(WaitFor([&] { return window->HexFile() != nullptr; }));
    EXPECT_EQ(window->StatusBar->PanelText(0), "Com0 57600 8 N 1. Port close");
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(WindowTest, SecondRunRestoresPlacementAndTheSevenPortProperties)
{
    {
        auto window = ShownWindow();
        window->move(120, 90);
        window->resize(700, 400);
        TComPort* port = window->ComPort1;
        port->SetComNumber(3);
        port->SetBaud(115200);
        port->SetDataBits(7);
        port->SetParity(pEven);
        port->SetStopBits(2);
        port->SetDTR(false);
        port->SetRTS(false);
        window->close();
    }
    ASSERT_TRUE(QFile::exists(Path("OstremA.ini")));
    QSettings written(Path("OstremA.ini"), QSettings::IniFormat);
    EXPECT_EQ(written.value("TfrmMain/ComPort1.Baud").toString(), "115200");

    auto window = ShownWindow();
    EXPECT_EQ(window->pos(), QPoint(120, 90));
    EXPECT_EQ(window->size(), QSize(700, 400));
    EXPECT_EQ(window->StatusBar->PanelText(0), "Com3 115200 7 E 2. Port close");
    EXPECT_FALSE(window->ComPort1->DTR());
    EXPECT_FALSE(window->ComPort1->RTS());
    // Neither the file names nor the check boxes are kept.
    EXPECT_EQ(window->fedConfiguration->Text(), "");
    EXPECT_FALSE(window->cbErase->isChecked());
}

// A monitor since unplugged, or a hand-edited value, must not open the window where no one
// can see it, nor be saved back for every later start.
TEST_F(WindowTest, APlacementOffEveryScreenOpensOnTheScreen)
{
    WriteFile(Path("OstremA.ini"), "[TfrmMain]\nLeft=-5000\nTop=90\nWidth=100000\nHeight=345\n");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto window = ShownWindow();
        EXPECT_TRUE(screen.contains(QRect(window->pos(), window->size()))) << window->pos().x();
        window->close();
    }
    QSettings written(Path("OstremA.ini"), QSettings::IniFormat);
    const QRect saved(written.value("TfrmMain/Left").toInt(), written.value("TfrmMain/Top").toInt(),
                      written.value("TfrmMain/Width").toInt(), written.value("TfrmMain/Height").toInt());
    EXPECT_TRUE(screen.contains(saved)) << saved.x() << " " << saved.width();
}

TEST_F(WindowTest, ShowingAgainRestoresAgainButArmsNoSecondDelayedInit)
{
    WriteFile(Path("OstremA.ini"), "[TfrmMain]\nComPort1.Baud=19200\n");
    auto window = ShownWindow();
    const THEXfile* reader = window->HexFile();
    EXPECT_EQ(window->StatusBar->PanelText(0), "Com0 19200 8 N 1. Port close");

    window->ComPort1->SetBaud(300);
    window->StatusBar->SetPanelText(0, "marker");
    window->hide();
    window->show();
    EXPECT_EQ(window->ComPort1->Baud(), 19200);
    EXPECT_FALSE(window->Timer1->Enabled());
    QTest::qWait(250);
    EXPECT_EQ(window->HexFile(), reader);
    EXPECT_EQ(window->StatusBar->PanelText(0), "marker");
}

TEST_F(WindowTest, ClosingWithinTheFirst100msRaisesNothing)
{
    auto window = NewWindow();
    window->show();
    window->close();
    EXPECT_EQ(window->HexFile(), nullptr);
    EXPECT_TRUE(QFile::exists(Path("OstremA.ini")));
    QTest::qWait(200);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(WindowTest, SettingsFileStaysInADirectoryWhoseNameHoldsADot)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("v1.2"));
    programPath = Path("v1.2/OstremA");
    auto window = ShownWindow();
    window->close();
    EXPECT_TRUE(QFile::exists(Path("v1.2/OstremA.ini")));
    EXPECT_FALSE(QFile::exists(Path("v1.ini")));
}

TEST_F(WindowTest, EnterStartsALoadUnlessAnotherButtonHasTheFocus)
{
    auto window = ShownWindow();
    window->activateWindow();
    QSignalSpy loads(window->actLoadToDevice, &QAction::triggered);
    QSignalSpy builds(window->actGenerateStream, &QAction::triggered);
    QTest::keyClick(window->fedConfiguration->Editor(), Qt::Key_Return);
    EXPECT_EQ(loads.count(), 1);
    // The keypad's Enter as well as the main Return key.
    QTest::keyClick(window->fedOutput->Editor(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(loads.count(), 2);
    QTest::keyClick(window->fedOutput->Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(loads.count(), 2);
    window->bbStart->setFocus();
    QTest::keyClick(window->bbStart, Qt::Key_Return);
    QTest::keyClick(window->bbStart, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(builds.count(), 2);
    EXPECT_EQ(loads.count(), 2);
}

TEST_F(WindowTest, CloseButtonClosesTheWindowAndFreesTheReader)
{
    auto window = ShownWindow();
    QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->HexFile(), nullptr);
    EXPECT_TRUE(QFile::exists(Path("OstremA.ini")));
}

TEST_F(WindowTest, RussianTextsHaveGlyphs)
{
    auto window = NewWindow();
    const QString texts[] = {window->Label5->text(), window->cbOpenUnprotected->text(), window->BitBtn2->text(),
                             window->PageControl1->tabText(1), window->cbBlockSel->itemText(0)};
    for (const QString& text : texts) {
        const QFontMetrics metrics(window->font());
        for (QChar c : text)
            EXPECT_TRUE(metrics.inFont(c)) << text.toStdString() << " U+" << std::hex << c.unicode();
    }
}

// ---------------------------------------------------------------------------------------
// Port description

TEST(PortDescription, DescribesTheLineSettingsAndWhetherThePortIsOpen)
{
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
    testsupport::TPtyMaster pty(testsupport::TPtyLine::AsOpened);
    ASSERT_FALSE(pty.SlavePath().empty());
    testsupport::TPortMapFile map({{5, pty.SlavePath()}});
    {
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
// Generating a stream

namespace {

class GenerateTest : public WindowTest {
protected:
    void SetUp() override
    {
        WriteFile(Path("device.cfg"), KeyedConfig);
        WriteFile(Path("image.hex"), HexImage(0x8030, 300));
        window = ShownWindow();
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedProgramm->SetText(Path("image.hex"));
        window->fedOutput->SetText(Path("out.bin"));
    }

    // The bytes the core builds from the same inputs, from the generator's start state.
    std::vector<uint8_t> ExpectedProgramStream(bool erase, bool uncrypted)
    {
        TRijndael aes;
        TLoaderACore core(aes);
        THEXfile reader;
        TProgramStreamOptions options;
        options.ConfigFile = Path("device.cfg").toStdString();
        options.ImageFile = Path("image.hex").toStdString();
        options.Erase = erase;
        options.Uncrypted = uncrypted;
        TMemoryStream stream;
        rtl::ResetRandom();
        core.BuildProgramStream(reader, options, stream);
        return stream.Bytes();
    }

    std::vector<uint8_t> ExpectedProtectionStream(const TProtectionSettings& settings, bool uncrypted)
    {
        TRijndael aes;
        TLoaderACore core(aes);
        TMemoryStream stream;
        rtl::ResetRandom();
        core.BuildProtectionStream(Path("device.cfg").toStdString(), uncrypted, settings, stream);
        return stream.Bytes();
    }

    void Generate()
    {
        rtl::ResetRandom();
        window->actGenerateStream->trigger();
    }

    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(GenerateTest, ProgramPageWritesExactlyTheStreamTheCoreBuilds)
{
    const struct {
        bool erase, uncrypted;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        window->cbErase->setChecked(c.erase);
        window->cbUncrypted->setChecked(c.uncrypted);
        const std::vector<uint8_t> expected = ExpectedProgramStream(c.erase, c.uncrypted);
        ASSERT_FALSE(expected.empty());
        Generate();
        EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(expected)) << c.erase << c.uncrypted;
        ASSERT_NE(window->Stream(), nullptr);
        EXPECT_EQ(window->Stream()->Bytes(), expected);
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    }
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(GenerateTest, ProtectionPageWritesExactlyTheStreamTheCoreBuilds)
{
    window->PageControl1->setCurrentIndex(1);
    TProtectionSettings initial;
    initial.KeyTexts.fill("FF");
    Generate();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedProtectionStream(initial, false)));

    window->cbProtectionEnable->setChecked(true);
    window->cbBlockSel->setCurrentIndex(6);
    window->cbOpenUnprotected->setChecked(false);
    window->cbEnableRedir->setChecked(false);
    window->cbEnableSecurity->setChecked(true);
    window->cbEnableTempUnsec->setChecked(true);
    const char* keys[] = {"01", "a2", "B3", "7", "FF", "00", "5c", "E"};
    TProtectionSettings changed;
    changed.OpenUnprotected = false;
    changed.ProtectionEnable = true;
    changed.BlockIndex = 6;
    changed.EnableRedir = false;
    changed.EnableSecurity = true;
    changed.EnableTempUnsec = true;
    for (int k = 0; k < 8; ++k) {
        window->edKey[k]->setText(keys[k]);
        changed.KeyTexts[k] = keys[k];
    }
    Generate();
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedProtectionStream(changed, false)));
    // The one warning comes from unchecking cbOpenUnprotected.
    EXPECT_EQ(dialogs.Messages.size(), 1u);
}

TEST_F(GenerateTest, ImageNameWithBlanksIsReadThroughFileName)
{
    WriteFile(Path("fw image.hex"), HexImage(0x8030, 300));
    window->fedProgramm->SetText(Path("fw image.hex"));
    Generate();
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_EQ(ReadFile(Path("out.bin")), AsBytes(ExpectedProgramStream(false, false)));
}

TEST_F(GenerateTest, FailuresShowTheirTextAndLeaveTheOutputFileUntouched)
{
    const std::string missing = Path("missing.cfg").toStdString();
    const std::string noImage = Path("none.hex").toStdString();
    const std::string inBad = " in the configuration file \"" + Path("bad.cfg").toStdString() + "\"";
    const struct {
        const char* name;
        int page;
        QByteArray config;      // empty: no configuration named
        const char* configName; // file named in fedConfiguration
        QByteArray image;
        const char* imageName;
        std::function<void(TfrmMain&)> prepare;
        Messages expected;
    } cases[] = {
        {"no configuration named", 0, "", "", HexImage(0x8000, 32), "image.hex", nullptr,
         {{Kind::Plain, "Configuration file?", {}}}},
        {"configuration missing", 0, "", "missing.cfg", HexImage(0x8000, 32), "image.hex", nullptr,
         {{Kind::Error, EFOpenError(missing, SystemErrorText(ENOENT)).Message(), {}}}},
        {"page size not an integer", 0, "PAGE_SIZE=12x\nMEM_SIZE=1\nSIGNATURE=01020304\n", "bad.cfg",
         HexImage(0x8000, 32), "image.hex", nullptr,
         {{Kind::Error, "'12x' is not a valid integer value (PAGE_SIZE" + inBad + ")", {}}}},
        {"signature pair not hex", 0, "PAGE_SIZE=128\nMEM_SIZE=1\nSIGNATURE=01G20304\n", "bad.cfg",
         HexImage(0x8000, 32), "image.hex", nullptr,
         {{Kind::Error,
           "'$G2' is not a valid integer value (SIGNATURE" + inBad + ": byte 2 is not two hex digits)",
           {}}}},
        {"signature missing", 0, "PAGE_SIZE=128\nMEM_SIZE=1\n", "bad.cfg", HexImage(0x8000, 32), "image.hex",
         nullptr, {{Kind::Error, "Range check error (SIGNATURE" + inBad + ": missing)", {}}}},
        {"image missing", 0, KeyedConfig, "device.cfg", "", "none.hex", nullptr,
         {{Kind::Error, EFOpenError(noImage, SystemErrorText(ENOENT)).Message(), {}}}},
        {"image extension", 0, KeyedConfig, "device.cfg", HexImage(0x8000, 32), "image.txt", nullptr,
         {{Kind::Error, "Invalid file extension!", {}}}},
        // A download cut off at the end of a line: the records it holds, no end record.
        {"image cut off", 0, KeyedConfig, "device.cfg", HexImage(0x8000, 32).replace(":00000001FF\r\n", ""),
         "cut.hex", nullptr,
         {{Kind::Error,
           "The image file \"" + Path("cut.hex").toStdString() +
               "\" ends without an end record (type 01); the file may be cut off",
           {}}}},
        {"S-records cut off", 0, KeyedConfig, "device.cfg",
         QByteArray::fromStdString(coretest::SRecords(0x8000, coretest::Pattern(32))), "cut.s19", nullptr,
         {{Kind::Error,
           "The image file \"" + Path("cut.s19").toStdString() +
               "\" ends without a termination record (S7, S8 or S9); the file may be cut off",
           {}}}},
        {"page size zero", 0, "PAGE_SIZE=0\nMEM_SIZE=1\nSIGNATURE=01020304\n", "bad.cfg", HexImage(0x8000, 32),
         "image.hex", nullptr, {{Kind::Error, "Division by zero", {}}}},
        {"page size negative", 0, "PAGE_SIZE=-128\nMEM_SIZE=1\nSIGNATURE=01020304\n", "bad.cfg",
         HexImage(0x8000, 32), "image.hex", nullptr, {{Kind::Error, "Range check error", {}}}},
        {"protection without configuration", 1, "", "", "", "image.hex", nullptr,
         {{Kind::Plain, "Configuration file?", {}}}},
        {"protection page size zero", 1, "PAGE_SIZE=0\nMEM_SIZE=1\nSIGNATURE=01020304\n", "bad.cfg", "",
         "image.hex", nullptr, {{Kind::Error, "Division by zero", {}}}},
        {"protection empty key edit", 1, KeyedConfig, "device.cfg", "", "image.hex",
         [](TfrmMain& w) {
             w.cbEnableTempUnsec->setChecked(true);
             w.edKey[2]->setText("");
         },
         {{Kind::Error, "'$' is not a valid integer value", {}}}},
        {"protection typed block", 1, KeyedConfig, "device.cfg", "", "image.hex",
         [](TfrmMain& w) {
             w.cbProtectionEnable->setChecked(true);
             w.cbBlockSel->setEditText("typed");
         },
         {{Kind::Error, "Range check error", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = NewWindow();
        w->show();
        if (!c.config.isEmpty())
            WriteFile(Path(c.configName), c.config);
        if (!c.image.isEmpty())
            WriteFile(Path(c.imageName), c.image);
        w->fedConfiguration->SetText(*c.configName ? Path(c.configName) : QString());
        w->fedProgramm->SetText(Path(c.imageName));
        w->fedOutput->SetText(Path("kept.bin"));
        WriteFile(Path("kept.bin"), "old stream");
        w->PageControl1->setCurrentIndex(c.page);
        if (c.prepare)
            c.prepare(*w);
        dialogs.Messages.clear();
        std::vector<forms::TCursor> cursorsSeen;
        dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) { cursorsSeen.push_back(forms::CurrentCursor()); };

        w->actGenerateStream->trigger();
        EXPECT_EQ(dialogs.Messages, c.expected);
        EXPECT_EQ(ReadFile(Path("kept.bin")), "old stream");
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        // The plain box comes while the build runs, the error boxes after it has ended.
        if (!cursorsSeen.empty()) {
            EXPECT_EQ(cursorsSeen[0], c.expected[0].Kind == Kind::Plain ? forms::crHourGlass : forms::crDefault);
        }
        dialogs.OnMessage = nullptr;
    }
}

TEST_F(GenerateTest, OutputThatCannotBeCreatedKeepsTheBuiltStream)
{
    const QString output = Path("no such dir/out.bin");
    window->fedOutput->SetText('"' + output + '"');
    Generate();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text.rfind("Cannot create file \"" + output.toStdString() + "\". ", 0), 0u)
        << dialogs.Messages[0].Text;
    ASSERT_NE(window->Stream(), nullptr);
    EXPECT_EQ(window->Stream()->Bytes(), ExpectedProgramStream(false, false));
}

// ---------------------------------------------------------------------------------------
// The protection page's controls

TEST_F(WindowTest, ProtectionPageStartsInItsDesignState)
{
    auto window = NewWindow();
    EXPECT_TRUE(window->cbOpenUnprotected->isChecked());
    EXPECT_FALSE(window->cbProtectionEnable->isChecked());
    EXPECT_TRUE(window->cbEnableRedir->isChecked());
    EXPECT_FALSE(window->cbEnableSecurity->isChecked());
    EXPECT_FALSE(window->cbEnableTempUnsec->isChecked());
    EXPECT_FALSE(window->cbBlockSel->isEnabled());
    ASSERT_EQ(window->cbBlockSel->count(), 8);
    EXPECT_EQ(window->cbBlockSel->currentIndex(), 4);
    EXPECT_EQ(window->cbBlockSel->itemText(0), QString::fromUtf8("0xFE00\u20130xFFFF 512 байт"));
    EXPECT_EQ(window->cbBlockSel->itemText(7), QString::fromUtf8("0x182C\u20130xFFFF 59348 байта"));
    for (QLineEdit* key : window->edKey) {
        EXPECT_EQ(key->text(), "FF");
        EXPECT_FALSE(key->isEnabled());
    }
    // The mask takes up to two hexadecimal digits and nothing else.
    QLineEdit* key = window->edKey[0];
    key->setEnabled(true);
    key->clear();
    QTest::keyClicks(key, "zA7b");
    EXPECT_EQ(key->text(), "A7");
}

TEST_F(WindowTest, ProtectionPageHandlersKeepTheControlsConsistent)
{
    auto window = ShownWindow();
    window->PageControl1->setCurrentIndex(1);

    window->cbProtectionEnable->click();
    EXPECT_TRUE(window->cbBlockSel->isEnabled());
    window->cbProtectionEnable->click();
    EXPECT_FALSE(window->cbBlockSel->isEnabled());

    window->cbEnableTempUnsec->click();
    for (QLineEdit* key : window->edKey)
        EXPECT_TRUE(key->isEnabled());
    window->cbEnableTempUnsec->click();
    for (QLineEdit* key : window->edKey)
        EXPECT_FALSE(key->isEnabled());
    EXPECT_TRUE(dialogs.Messages.empty());

    window->cbOpenUnprotected->click();
    EXPECT_FALSE(window->cbOpenUnprotected->isChecked());
    const Messages warning = {
        {Kind::Plain, "Отключение этой опции приведет к неработоспособности загрузчика!", {}}};
    EXPECT_EQ(dialogs.Messages, warning);
    window->cbOpenUnprotected->click();
    EXPECT_TRUE(window->cbOpenUnprotected->isChecked());
    EXPECT_EQ(dialogs.Messages, warning);
}

// ---------------------------------------------------------------------------------------
// The menu's two windows

TEST_F(WindowTest, MenuOpensTheSettingsDialogAndTheTerminalAndTheWindowComesBack)
{
    auto window = ShownWindow();
    // Closes whichever modal window is up, as a user pressing Escape would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);

    window->StatusBar->SetPanelText(0, "marker");
    window->actSetComPortOpt->trigger();
    EXPECT_EQ(window->StatusBar->PanelText(0), "Com0 57600 8 N 1. Port close");

    // The line settings the user chose since the start stay when the window comes back: the
    // settings file holds others.
    WriteFile(Path("OstremA.ini"), "[TfrmMain]\nComPort1.Baud=9600\nComPort1.ComNumber=9\n");
    window->ComPort1->SetBaud(115200);
    window->ComPort1->SetComNumber(4);
    window->ComPort1->OnTriggerAvail = nullptr;
    window->actTestTerminal->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(bool(window->ComPort1->OnTriggerAvail)) << "the window's data handler is attached again";
    EXPECT_EQ(window->ComPort1->Baud(), 115200);
    EXPECT_EQ(window->ComPort1->ComNumber(), 4);
    EXPECT_EQ(dialogs.Messages, decltype(dialogs.Messages){});

    // The window's own close still writes them.
    window->close();
    QSettings written(Path("OstremA.ini"), QSettings::IniFormat);
    EXPECT_EQ(written.value("TfrmMain/ComPort1.Baud").toString(), "115200");
    EXPECT_EQ(written.value("TfrmMain/ComPort1.ComNumber").toString(), "4");
}

// ---------------------------------------------------------------------------------------
// One build after another

// A user switches between two devices' configurations: on either page the second device's
// stream is the one a window that has built nothing before gives, whatever the first file
// held (device.cfg gives an initial vector, other.cfg none).
TEST_F(GenerateTest, AStreamDependsOnlyOnItsOwnFilesNotOnTheBuildBefore)
{
    WriteFile(Path("other.cfg"), "PAGE_SIZE=64\r\nMEM_SIZE=1\r\nKEY1=FEDCBA9876543210FEDCBA9876543210FEDC\r\n"
                                 "SIGNATURE=0A0B0C0D\r\n");
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        window->PageControl1->setCurrentIndex(page);
        window->fedConfiguration->SetText(Path("device.cfg"));
        Generate();
        window->fedConfiguration->SetText(Path("other.cfg"));
        Generate();

        auto first = ShownWindow();
        first->PageControl1->setCurrentIndex(page);
        first->fedConfiguration->SetText(Path("other.cfg"));
        first->fedProgramm->SetText(Path("image.hex"));
        first->fedOutput->SetText(Path("first.bin"));
        rtl::ResetRandom();
        first->actGenerateStream->trigger();
        EXPECT_EQ(ReadFile(Path("out.bin")), ReadFile(Path("first.bin")));
    }
    EXPECT_TRUE(dialogs.Messages.empty());
}

// ---------------------------------------------------------------------------------------
// File names with blanks

TEST_F(GenerateTest, AnOutputNameWithABlankGetsTheStreamAndNoOtherFileIsTouched)
{
    windowtest::CheckAnOutputNameWithABlank(dir.path(), AsBytes(ExpectedProgramStream(false, false)),
                                            [&](const QString& text) {
                                                window->fedOutput->SetText(text);
                                                Generate();
                                            });
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(GenerateTest, AMissingFileWithABlankIsReportedNotTheFileBeforeTheBlank)
{
    windowtest::CheckAMissingInputWithABlank(dir.path(), window->fedConfiguration, window->fedProgramm,
                                             Path("out.bin"), [&] {
                                                 dialogs.Messages.clear();
                                                 Generate();
                                                 return dialogs.Messages;
                                             });
}
