// OstremA's window loading into a device at the far end of a pseudo-terminal: the simulated
// bootloader for whole images, a device played by the test for every way a load ends.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "HexBytes.h"
#include "ImageText.h"
#include "PortTakers.h"
#include "WindowTestSupport.h"
#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "loader-a/main.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"
#include "serial-dialogs/ComPortSettings.h"
#include "tools/devsim/SimulatorProcess.h"

using forms::TDialogRecorder;
using windowtest::WriteFile;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Packet;
using Kind = rtl::MessageKind;
using Messages = std::vector<TDialogRecorder::TMessage>;

namespace {

constexpr uint8_t Ack = 0x06;
constexpr size_t FlashSize = 65536;
const std::string MissingDevice = "/nonexistent/ostrem-port";

const std::string KeyedConfig = "PAGE_SIZE=128\nMEM_SIZE=65536\n"
                                "KEY1=0123456789ABCDEF0123456789ABCDEF0123\n"
                                "KEY2=0F1E2D3C4B5A69788F\n"
                                "INITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\n"
                                "SIGNATURE=A1B2C3D4\n";


// The real window with its settings file in a directory of the test's own, COM7 pointed at
// the device through the file's [ComPorts] section.
class LoadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        forms::SetCursor(forms::crDefault);
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void OpenWindow(const std::string& devicePath)
    {
        window.reset();
        WriteFile(Path("OstremA.ini"), "[ComPorts]\nCOM7=" + devicePath + "\nCOM8=" + MissingDevice +
                                           "\n[TfrmMain]\nComPort1.ComNumber=7\n");
        window = std::make_unique<TfrmMain>(Path("OstremA"));
        window->show();
        ASSERT_TRUE(PumpUntil([&] { return window->HexFile() != nullptr; }));
        window->fedConfiguration->SetText(Path("device.cfg"));
    }

    // Loads a stream file, as the program page does when no image is named.
    void LoadStreamFile(const Bytes& stream)
    {
        WriteFile(Path("stream.bin"), stream);
        window->fedProgramm->SetText(QString());
        window->fedOutput->SetText(Path("stream.bin"));
        window->actLoadToDevice->trigger();
    }

    std::string Panel(int index) const { return window->StatusBar->PanelText(index).toStdString(); }
    bool Hooked() const { return bool(window->ComPort1->OnTriggerAvail); }
    bool Finished() const { return Panel(1) == "Ok!" || !dialogs.Messages.empty(); }

    QTemporaryDir dir;
    TDialogRecorder dialogs;
    std::unique_ptr<TfrmMain> window;
};

// ---------------------------------------------------------------------------------------
// Whole images into the simulated bootloader

class SimulatorLoadTest : public LoadTest {
protected:
    void SetUp() override { WriteFile(Path("device.cfg"), KeyedConfig); }

    void StartSimulator(std::vector<std::string> options)
    {
        options.insert(options.end(), {"--config", Path("device.cfg").toStdString(), "--flash-out", FlashFile()});
        simulator = std::make_unique<devsim::TSimulatorProcess>(options);
        OpenWindow(simulator->DevicePath());
    }

    std::string FlashFile() const { return Path("flash.bin").toStdString(); }

    void LoadAndExpectOk()
    {
        rtl::ResetRandom();
        window->actLoadToDevice->trigger();
        ASSERT_TRUE(PumpUntil([&] { return Finished(); }, 20000));
        EXPECT_EQ(Panel(1), "Ok!");
        EXPECT_EQ(dialogs.Messages, Messages{});
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    }

    std::unique_ptr<devsim::TSimulatorProcess> simulator;
};

// Two runs of data with a gap, neither on a page boundary.
struct TImage {
    uint32_t Address;
    Bytes Data;
};
const TImage ImageRuns[] = {{0x8030, coretest::Pattern(300, 1)}, {0x9005, coretest::Pattern(100, 2)}};

Bytes ExpectedFlash()
{
    Bytes flash(FlashSize, 0xFF);
    for (const TImage& run : ImageRuns)
        std::copy(run.Data.begin(), run.Data.end(), flash.begin() + run.Address);
    return flash;
}

TEST_F(SimulatorLoadTest, HexAndSRecordImagesLandInFlashEncryptedAndPlain)
{
    std::string hex, srec;
    for (const TImage& run : ImageRuns) {
        hex += coretest::IntelRecords(run.Address, run.Data);
        srec += coretest::SRecords(run.Address, run.Data);
    }
    WriteFile(Path("image.hex"), hex + coretest::IntelEnd + "\n");
    WriteFile(Path("image.s19"), srec + coretest::SEnd + "\n");
    const struct {
        const char* Image;
        bool Uncrypted;
    } cases[] = {{"image.hex", false}, {"image.hex", true}, {"image.s19", false}, {"image.s19", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Image) + (c.Uncrypted ? " plain" : " encrypted"));
        StartSimulator(c.Uncrypted ? std::vector<std::string>{"--plain"} : std::vector<std::string>{});
        EXPECT_NE(Panel(0).find("Port close"), std::string::npos);
        window->fedProgramm->SetText(Path(c.Image));
        window->cbUncrypted->setChecked(c.Uncrypted);
        LoadAndExpectOk();
        EXPECT_NE(Panel(0).find("Port open"), std::string::npos) << "the load opened the port";
        EXPECT_TRUE(Hooked());
        EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), ExpectedFlash());
    }
}

// A download cut off at the end of a line holds part of the firmware: nothing of it may reach
// the device, and the load must not end with "Ok!".
TEST_F(SimulatorLoadTest, AnImageCutOffBeforeItsEndRecordSendsNothing)
{
    std::string hex, srec;
    for (const TImage& run : ImageRuns) {
        hex += coretest::IntelRecords(run.Address, run.Data);
        srec += coretest::SRecords(run.Address, run.Data);
    }
    WriteFile(Path("cut.hex"), hex);
    WriteFile(Path("cut.s19"), srec);
    const struct {
        const char* Image;
        const char* Missing;
    } cases[] = {{"cut.hex", "an end record (type 01)"}, {"cut.s19", "a termination record (S7, S8 or S9)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Image);
        dialogs.Messages.clear();
        StartSimulator({});
        window->fedProgramm->SetText(Path(c.Image));
        window->actLoadToDevice->trigger();
        EXPECT_EQ(dialogs.Messages, Messages({{Kind::Error,
                                              "The image file \"" + Path(c.Image).toStdString() + "\" ends without " +
                                                  c.Missing + "; the file may be cut off",
                                              {}}}));
        EXPECT_NE(Panel(1), "Ok!");
        EXPECT_FALSE(window->ComPort1->Open());
        window.reset();
        const std::string summary = simulator->Summary();
        EXPECT_NE(summary.find("packets=0 "), std::string::npos) << summary;
    }
}

TEST_F(SimulatorLoadTest, ASavedStreamFileLoadsTheSame)
{
    std::string hex;
    for (const TImage& run : ImageRuns)
        hex += coretest::IntelRecords(run.Address, run.Data);
    WriteFile(Path("image.hex"), hex + coretest::IntelEnd + "\n");
    StartSimulator({});
    window->fedProgramm->SetText(Path("image.hex"));
    window->fedOutput->SetText(Path("out.bin"));
    window->actGenerateStream->trigger();
    ASSERT_TRUE(QFile::exists(Path("out.bin")));

    window->fedProgramm->SetText(QString());
    LoadAndExpectOk();
    EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), ExpectedFlash());
}

TEST_F(SimulatorLoadTest, TheProtectionPageWritesItsOptionByteAndBlockWhateverImageIsNamed)
{
    WriteFile(Path("image.hex"), coretest::IntelRecords(0x8000, coretest::Pattern(64)) + coretest::IntelEnd + "\n");
    Bytes expected(FlashSize, 0xFF);
    const Bytes block = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA7};
    std::copy(block.begin(), block.end(), expected.begin() + 0xFFB0);
    // Temporary unprotection allowed, vectors redirected, no read protection.
    expected[0xFFBF] = 0xBE;

    StartSimulator({});
    window->fedProgramm->SetText(Path("image.hex"));
    window->PageControl1->setCurrentIndex(1);
    window->cbProtectionEnable->setChecked(true);
    window->cbEnableTempUnsec->setChecked(true);
    const char* keys[] = {"12", "34", "56", "78", "9A", "BC", "DE", "F0"};
    for (size_t k = 0; k < 8; ++k)
        window->edKey[k]->setText(QString::fromLatin1(keys[k]));
    LoadAndExpectOk();
    // The option byte and the block share one page; nothing of the image named on the first page.
    EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), expected);
}

TEST_F(SimulatorLoadTest, TheDeviceVanishingMidLoadEndsItWithThePortsError)
{
    WriteFile(Path("image.hex"), coretest::IntelRecords(0x8000, coretest::Pattern(1024)) + coretest::IntelEnd + "\n");
    StartSimulator({"--vanish-at", "5"});
    window->fedProgramm->SetText(Path("image.hex"));
    window->actLoadToDevice->trigger();
    // Far sooner than the answer time-out of 100 s.
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }, 5000));
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_FALSE(Hooked());
    EXPECT_EQ(Panel(1), "Error!");
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text, "COM7 (" + simulator->DevicePath() +
                                            "): the device or its adapter was disconnected, or the far end closed "
                                            "the line (Input/output error)");
    EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port close");
}

// ---------------------------------------------------------------------------------------
// Every way a load ends, against a device the test plays

class DeviceLoadTest : public LoadTest {
protected:
    void SetUp() override { OpenWindow(device.SlavePath()); }

    TFakeDevice device;
};

TEST_F(DeviceLoadTest, CountsTheBytesOfEachPacketAndSendsOnePacketPerAnswerEvent)
{
    const Bytes first = Packet(18, 0x11), second = Packet(34, 0x22);
    LoadStreamFile(Join({first, second}));
    EXPECT_EQ(device.Take(first.size()), first);
    EXPECT_EQ(Panel(1), "20");
    EXPECT_NE(Panel(0).find("Port open"), std::string::npos);
    EXPECT_EQ(forms::CurrentCursor(), forms::crHourGlass);
    // 100 s, once the 20 bytes' 3.5 ms on the wire at 57600 baud have passed.
    EXPECT_EQ(window->Timer1->Interval(), 100000 + 4);
    EXPECT_TRUE(window->Timer1->Enabled());

    // Two acknowledgements in one event: one packet follows, and the stream is not done.
    device.Answer({Ack, Ack});
    EXPECT_EQ(device.TakeAfter(100), second);
    EXPECT_EQ(Panel(1), "56");
    device.Answer({Ack});
    ASSERT_TRUE(PumpUntil([&] { return Panel(1) == "Ok!"; }));
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_TRUE(Hooked());
    EXPECT_EQ(dialogs.Messages, Messages{});

    // A load on the open port leaves the first panel alone.
    window->StatusBar->SetPanelText(0, QStringLiteral("unchanged"));
    LoadStreamFile(Join({first, second}));
    EXPECT_EQ(device.Take(first.size()), first);
    EXPECT_EQ(Panel(0), "unchanged");
}

TEST_F(DeviceLoadTest, EveryEndLeavesItsCursorTimerHandlerPanelAndBox)
{
    window->Exchange().SetAnswerTimeoutMs(300);
    struct TRow {
        const char* Name;
        Bytes Stream;
        Bytes SentFirst;
        std::string PanelAfterFirst;
        std::optional<Bytes> Answer;
        bool Hooked;
        std::string Panel;
        Messages Shown;
    };
    const Bytes p18 = Packet(18, 0x01), p34 = Packet(34, 0x02), p0 = Packet(0, 0);
    const TRow rows[] = {
        {"stream ends at a packet boundary", p18, p18, "20", Bytes{0xFF}, true, "Ok!", {}},
        {"empty stream", {}, {}, "Ok!", std::nullopt, true, "Ok!", {}},
        {"zero-length packet", p0, p0, "2", Bytes{0x00}, true, "Ok!", {}},
        {"error code", Join({p18, p34}), p18, "20", Bytes{0x33}, false, "",
         {{Kind::Plain, "Sended packet formating error!", {}}}},
        {"acknowledgement then error code", Join({p18, p34}), p18, "20", Bytes{Ack, 0x22}, false, "",
         {{Kind::Plain, "Sended packet CRC error!", {}}}},
        {"no answer", Join({p18, p34}), p18, "20", std::nullopt, false, "Error!",
         {{Kind::Error, "Device not responce!", {}}}},
        {"cut after a length byte", Join({p18, Bytes{0x00}}), p18, "20", Bytes{Ack}, true, "20", {}},
        {"cut inside a body", Join({p18, Bytes(p34.begin(), p34.begin() + 10)}), p18, "20", Bytes{Ack}, true, "20", {}},
        {"length field above 65533", Join({p18, Packet(65534, 0x03)}), p18, "20", Bytes{Ack}, true, "20",
         {{Kind::Error, "Range check error", {}}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        dialogs.Messages.clear();
        window->StatusBar->SetPanelText(1, QString());
        LoadStreamFile(row.Stream);
        EXPECT_EQ(device.Take(row.SentFirst.size()), row.SentFirst);
        EXPECT_EQ(Panel(1), row.PanelAfterFirst);
        if (row.Answer)
            device.Answer(*row.Answer);
        ASSERT_TRUE(PumpUntil([&] { return forms::CurrentCursor() == forms::crDefault; }));
        EXPECT_TRUE(device.TakeAfter(30).empty()) << "nothing is sent after the end";
        EXPECT_FALSE(window->Timer1->Enabled());
        EXPECT_EQ(Hooked(), row.Hooked);
        EXPECT_EQ(Panel(1), row.Panel);
        EXPECT_EQ(dialogs.Messages, row.Shown);
        EXPECT_TRUE(window->ComPort1->Open());
        while (window->ComPort1->InputCount() > 0)
            window->ComPort1->ReadPortChar();
    }
}

TEST_F(DeviceLoadTest, FailuresBeforeTheFirstPacketHookAndSendNothing)
{
    // A stream file that cannot be read.
    window->fedProgramm->SetText(QString());
    window->fedOutput->SetText(Path("missing.bin"));
    window->actLoadToDevice->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text.rfind("Cannot open file \"" + Path("missing.bin").toStdString() + "\".", 0), 0u)
        << dialogs.Messages[0].Text;
    EXPECT_FALSE(window->ComPort1->Open());

    // A port that cannot be opened: its own error.
    dialogs.Messages.clear();
    window->ComPort1->SetComNumber(8);
    LoadStreamFile(Packet(18, 1));
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_NE(dialogs.Messages[0].Text.find(MissingDevice), std::string::npos) << dialogs.Messages[0].Text;
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_NE(Panel(0).find("Port close"), std::string::npos);
    EXPECT_FALSE(Hooked());
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_TRUE(device.TakeAfter(30).empty());
}

TEST_F(DeviceLoadTest, AnAttemptThatFailsOrAStreamBuiltMeanwhileLeavesTheRunningLoadAlone)
{
    WriteFile(Path("device.cfg"), KeyedConfig);
    const Bytes first = Packet(18, 0x11), second = Packet(34, 0x22);
    struct TCase {
        const char* Name;
        // Tried while the load waits for its first answer.
        std::function<void()> Meanwhile;
        Messages Shown;
    };
    const TCase cases[] = {
        {"a stream file that is missing",
         [&] {
             window->fedOutput->SetText(Path("missing.bin"));
             window->actLoadToDevice->trigger();
         },
         {{Kind::Error, EFOpenError(Path("missing.bin").toStdString(), SystemErrorText(ENOENT)).Message(), {}}}},
        {"no configuration named",
         [&] {
             window->fedConfiguration->SetText(QString());
             window->fedProgramm->SetText(Path("image.hex"));
             window->actLoadToDevice->trigger();
         },
         {{Kind::Plain, "Configuration file?", {}}}},
        {"a protection stream generated",
         [&] {
             window->PageControl1->setCurrentIndex(1);
             window->fedOutput->SetText(Path("protection.bin"));
             window->actGenerateStream->trigger();
             window->PageControl1->setCurrentIndex(0);
         },
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs.Messages.clear();
        window->fedConfiguration->SetText(Path("device.cfg"));
        LoadStreamFile(Join({first, second}));
        ASSERT_EQ(device.Take(first.size()), first);
        c.Meanwhile();
        EXPECT_EQ(dialogs.Messages, c.Shown);
        EXPECT_TRUE(window->Timer1->Enabled());

        dialogs.Messages.clear();
        device.Answer({Ack});
        EXPECT_EQ(device.Take(second.size()), second) << "the rest of the stream goes out";
        EXPECT_EQ(Panel(1), "56");
        device.Answer({Ack});
        ASSERT_TRUE(PumpUntil([&] { return Panel(1) == "Ok!"; }));
        EXPECT_EQ(dialogs.Messages, Messages{});
    }
}

TEST_F(DeviceLoadTest, ThePortDescriptionFollowsThePortWhateverOpensOrClosesIt)
{
    const std::string open = "Com7 57600 8 N 1. Port open", closed = "Com7 57600 8 N 1. Port close";
    EXPECT_EQ(Panel(0), closed);
    window->ComPort1->SetOpen(true);
    EXPECT_EQ(Panel(0), open);
    window->ComPort1->SetOpen(false);
    EXPECT_EQ(Panel(0), closed);

    // The settings dialog's Apply closes and reopens the port while the dialog is up.
    std::string whileUp;
    QTimer apply;
    QObject::connect(&apply, &QTimer::timeout, [&] {
        auto* settings = qobject_cast<TfrmComPortSettings*>(QApplication::activeModalWidget());
        if (!settings)
            return;
        apply.stop();
        settings->btnApply->click();
        whileUp = Panel(0);
        settings->close();
    });
    apply.start(20);
    window->actSetComPortOpt->trigger();
    EXPECT_EQ(whileUp, open);
    EXPECT_EQ(Panel(0), open);

    // The device goes away with no load running.
    device.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return !window->ComPort1->Open(); }));
    EXPECT_EQ(Panel(0), closed);
    EXPECT_EQ(dialogs.Messages, Messages{});
}

TEST_F(DeviceLoadTest, AnswersWhileNoStreamIsHeldDoNothing)
{
    // As the test terminal leaves it on closing, before any load.
    window->ComPort1->SetOpen(true);
    TfrmMain* form = window.get();
    window->ComPort1->OnTriggerAvail = [form](TComPort* CP, uint16_t Count) { form->ComPortTriggerAvail(CP, Count); };
    window->StatusBar->SetPanelText(1, QStringLiteral("kept"));
    device.Answer({Ack, 0x33});
    ASSERT_TRUE(PumpUntil([&] { return window->ComPort1->InputCount() == 2; }));
    PumpFor(30);
    EXPECT_EQ(dialogs.Messages, Messages{});
    EXPECT_EQ(Panel(1), "kept");
    EXPECT_TRUE(device.TakeAfter(20).empty());
}

// ---------------------------------------------------------------------------------------
// The test terminal or the port settings opened while a load waits for the device's answer

TEST_F(SimulatorLoadTest, TheTerminalOrThePortSettingsOpenedMidLoadStopItWithoutADeviceError)
{
    // One page: five packets.
    const Bytes image = coretest::Pattern(128, 3);
    WriteFile(Path("image.hex"), coretest::IntelRecords(0x8000, image) + coretest::IntelEnd + "\n");
    Bytes expected(FlashSize, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin() + 0x8000);
    for (const TPortTaker<TfrmMain>& c : PortTakers<TfrmMain>()) {
        SCOPED_TRACE(c.Name);
        dialogs.Messages.clear();
        // The device answers each packet 300 ms after it came. Plain bodies: the simulated
        // device keeps its cipher chain across a stream the loader gave up.
        StartSimulator({"--delay-ms", "300", "--plain"});
        window->fedProgramm->SetText(Path("image.hex"));
        window->cbUncrypted->setChecked(true);
        window->actLoadToDevice->trigger();
        // Opened while the second packet waits for its answer.
        const int32_t first = window->Exchange().BytesSent();
        ASSERT_TRUE(PumpUntil([&] { return window->Exchange().BytesSent() > first; }, 5000));
        const std::string sent = Panel(1);

        EXPECT_TRUE(c.OpenUntilAnswer(*window)) << "the device's answer came while the window was open";
        EXPECT_EQ(dialogs.Messages,
                  Messages({{Kind::Plain,
                             "Loading stopped at " + sent + " bytes sent: " + c.PortUser +
                                 " takes over the port. Load again to send the whole stream.",
                             {}}}));
        EXPECT_EQ(Panel(1), sent);
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        // Nothing is left to end the stopped load with "Device not responce!".
        EXPECT_FALSE(window->Timer1->Enabled());

        dialogs.Messages.clear();
        LoadAndExpectOk();
        EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), expected);
    }
}

} // namespace
