// OstremB's window loading into a device at the far end of a pseudo-terminal: the simulated
// bootloader in OstremB's format for whole images, a device played by the test for every way a
// load ends.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "HexBytes.h"
#include "ImageText.h"
#include "PortTakers.h"
#include "WindowTestSupport.h"
#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "loader-b/main.h"
#include "rtl/Guard.h"
#include "serial-dialogs/ComPortSettings.h"
#include "tools/devsim/SimulatorProcess.h"

using forms::TDialogRecorder;
using windowtest::ReadFile;
using windowtest::WriteFile;
using testsupport::Bytes;
using testsupport::Join;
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

// The packets of a stream, each with its two length bytes.
std::vector<Bytes> Packets(const Bytes& stream)
{
    std::vector<Bytes> packets;
    for (size_t at = 0; at + 2 <= stream.size();) {
        const size_t end = std::min(stream.size(), at + 2 + size_t(stream[at] << 8 | stream[at + 1]));
        packets.emplace_back(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(end));
        at = end;
    }
    return packets;
}

// The real window with its settings file in a directory of the test's own, COM7 pointed at
// the device and COM8 at nothing through the file's [ComPorts] section.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(Path("device.cfg"), KeyedConfig); }
    void TearDown() override
    {
        window.reset();
        forms::SetCursor(forms::crDefault);
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void OpenWindow(const std::string& devicePath)
    {
        window.reset();
        WriteFile(Path("OstremB.ini"), "[ComPorts]\nCOM7=" + devicePath + "\nCOM8=" + MissingDevice +
                                           "\n[TfrmMain]\nComPort1.ComNumber=7\n");
        window = std::make_unique<TfrmMain>(Path("OstremB"));
        window->show();
        ASSERT_TRUE(PumpUntil([&] { return !Panel(0).empty(); }));
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedOutput->SetText(Path("out.bin"));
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
    void StartSimulator(std::vector<std::string> options)
    {
        options.insert(options.end(), {"--config", Path("device.cfg").toStdString(), "--flash-out", FlashFile()});
        simulator = std::make_unique<devsim::TSimulatorProcess>(devsim::TSimulatorProcess::FormatB(options, FlashSize));
        OpenWindow(simulator->DevicePath());
    }

    std::string FlashFile() const { return Path("flash.bin").toStdString(); }

    std::unique_ptr<devsim::TSimulatorProcess> simulator;
};

// Two runs with a gap between them, neither on a page boundary.
struct TRun {
    uint32_t Address;
    Bytes Data;
};
const TRun ImageRuns[] = {{0x1030, coretest::Pattern(300, 1)}, {0x1405, coretest::Pattern(100, 2)}};

void WriteImage(const QString& path)
{
    std::string hex;
    for (const TRun& run : ImageRuns)
        hex += coretest::IntelRecords(run.Address, run.Data);
    WriteFile(path, hex + coretest::IntelEnd + "\n");
}

Bytes ExpectedFlash()
{
    Bytes flash(FlashSize, 0xFF);
    for (const TRun& run : ImageRuns)
        std::copy(run.Data.begin(), run.Data.end(), flash.begin() + run.Address);
    return flash;
}

TEST_F(SimulatorLoadTest, AnImageWithAGapLandsInFlashWithEveryOption)
{
    WriteImage(Path("image.hex"));
    const struct {
        const char* Name;
        bool Uncrypted, Erase, LBLEN;
    } cases[] = {
        {"encrypted, erased", false, true, false},
        {"encrypted, not erased", false, false, false},
        {"plain, erased", true, true, false},
        {"plain, not erased, read protection", true, false, true},
        {"encrypted, read protection", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs.Messages.clear();
        StartSimulator(c.Uncrypted ? std::vector<std::string>{"--plain"} : std::vector<std::string>{});
        EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port close");
        window->fedProgramm->SetText(Path("image.hex"));
        window->cbUncrypted->setChecked(c.Uncrypted);
        window->cbErase->setChecked(c.Erase);
        window->cbLBLEN->setChecked(c.LBLEN);
        window->actLoadToDevice->trigger();
        ASSERT_TRUE(PumpUntil([&] { return Finished(); }, 20000));
        EXPECT_EQ(Panel(1), "Ok!");
        EXPECT_EQ(dialogs.Messages, Messages{});
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port open");
        EXPECT_TRUE(Hooked());
        window.reset();
        const std::string summary = simulator->Summary();
        EXPECT_NE(summary.find(c.LBLEN ? "read-protection=yes" : "read-protection=no"), std::string::npos) << summary;
        EXPECT_NE(summary.find("finished=1"), std::string::npos) << summary;
        EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), ExpectedFlash());
    }
}

// A download cut off at the end of a line holds part of the firmware: nothing of it may reach
// the device, and the load must not end with "Ok!".
TEST_F(SimulatorLoadTest, AnImageCutOffBeforeItsEndRecordSendsNothing)
{
    std::string hex;
    for (const TRun& run : ImageRuns)
        hex += coretest::IntelRecords(run.Address, run.Data);
    WriteFile(Path("cut.hex"), hex);
    StartSimulator({});
    window->fedProgramm->SetText(Path("cut.hex"));
    window->actLoadToDevice->trigger();
    EXPECT_EQ(dialogs.Messages,
              Messages({{Kind::Error,
                         "The image file \"" + Path("cut.hex").toStdString() +
                             "\" ends without an end record (type 01); the file may be cut off",
                         {}}}));
    EXPECT_NE(Panel(1), "Ok!");
    EXPECT_FALSE(window->ComPort1->Open());
    window.reset();
    const std::string summary = simulator->Summary();
    EXPECT_NE(summary.find("packets=0 "), std::string::npos) << summary;
}

TEST_F(SimulatorLoadTest, TheDeviceVanishingMidLoadEndsItWithThePortsError)
{
    WriteFile(Path("image.hex"), coretest::IntelRecords(0, coretest::Pattern(1024)) + coretest::IntelEnd + "\n");
    StartSimulator({"--vanish-at", "5"});
    window->Exchange().SetAnswerTimeoutMs(60000);
    window->fedProgramm->SetText(Path("image.hex"));
    window->actLoadToDevice->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }, 5000));
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_FALSE(Hooked());
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text, "COM7 (" + simulator->DevicePath() +
                                            "): the device or its adapter was disconnected, or the far end closed "
                                            "the line (Input/output error)");
    EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port close");
    // Five packets of 148, 20, 148, 20 and 148 bytes went out; the count stays.
    EXPECT_EQ(Panel(1), "484");
}

// ---------------------------------------------------------------------------------------
// Every way a load ends, against a device the test plays

class DeviceLoadTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        // 16 bytes inside one page; with the erase unchecked: commands 2, 3, 4 and 7 in
        // packets of 20, 36, 20 and 20 bytes.
        WriteFile(Path("image.hex"), coretest::IntelRecords(0x1F0, coretest::Pattern(16, 5)) + coretest::IntelEnd);
        OpenWindow(device.SlavePath());
        window->fedProgramm->SetText(Path("image.hex"));
        window->cbErase->setChecked(false);
        packets = Packets(BuiltStream());
    }

    // The stream the core builds from the window's inputs.
    Bytes BuiltStream()
    {
        TRijndael aes;
        TLoaderBCore core(aes);
        TLoaderBOptions options;
        options.ConfigFile = Path("device.cfg").toStdString();
        options.ImageFile = Path("image.hex").toStdString();
        options.cbErase = window->cbErase->isChecked();
        options.cbLBLEN = window->cbLBLEN->isChecked();
        options.cbUncrypted = window->cbUncrypted->isChecked();
        TMemoryStream stream;
        core.BuildProgramStream(options, stream);
        return stream.Bytes();
    }

    void DrainInput()
    {
        while (window->ComPort1->InputCount() > 0)
            window->ComPort1->ReadPortChar();
    }

    TFakeDevice device;
    std::vector<Bytes> packets;
};

TEST_F(DeviceLoadTest, CountsTheBytesAndSendsOnePacketPerAnswerEventWithoutTouchingTheOutputFile)
{
    ASSERT_EQ(packets.size(), 4u);
    WriteFile(Path("out.bin"), "an older stream");
    window->actLoadToDevice->trigger();
    EXPECT_EQ(device.Take(packets[0].size()), packets[0]);
    EXPECT_EQ(Panel(1), "20");
    EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port open");
    EXPECT_EQ(forms::CurrentCursor(), forms::crHourGlass);
    // 1 s, once the 20 bytes' 3.5 ms on the wire at 57600 baud have passed.
    EXPECT_EQ(window->Timer1->Interval(), 1000 + 4);
    EXPECT_TRUE(window->Timer1->Enabled());

    // Two acknowledgements in one event: one packet follows.
    device.Answer({Ack, Ack});
    EXPECT_EQ(device.TakeAfter(100), packets[1]);
    EXPECT_EQ(Panel(1), "56");
    for (size_t k = 2; k < packets.size(); ++k) {
        device.Answer({Ack});
        EXPECT_EQ(device.Take(packets[k].size()), packets[k]);
    }
    device.Answer({0xFF});
    ASSERT_TRUE(PumpUntil([&] { return Panel(1) == "Ok!"; }));
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_TRUE(Hooked());
    EXPECT_EQ(dialogs.Messages, Messages{});
    EXPECT_EQ(ReadFile(Path("out.bin")), QByteArray("an older stream"));

    // A load on the open port leaves the first panel alone and builds afresh.
    window->StatusBar->SetPanelText(0, QStringLiteral("unchanged"));
    window->actLoadToDevice->trigger();
    EXPECT_EQ(device.Take(packets[0].size()), packets[0]);
    EXPECT_EQ(Panel(0), "unchanged");
    EXPECT_EQ(Panel(1), "20");
}

TEST_F(DeviceLoadTest, EveryAnswerEndsTheLoadAsItsRowSays)
{
    window->Exchange().SetAnswerTimeoutMs(300);
    struct TRow {
        const char* Name;
        // Packets sent, and one answer event for each of the first ones; silence after.
        size_t Sent;
        std::vector<Bytes> Answers;
        bool Hooked;
        std::string Panel;
        Messages Shown;
    };
    const TRow rows[] = {
        {"every packet acknowledged", 4, {{Ack}, {0x00}, {0x06}, {0xFF}}, true, "Ok!", {}},
        {"CRC error", 1, {{0x22}}, false, "", {{Kind::Error, "Sended packet CRC error!", {}}}},
        {"formatting error", 2, {{Ack}, {0x33}}, false, "", {{Kind::Error, "Sended packet formating error!", {}}}},
        {"programming error", 2, {{Ack}, {0x44}}, false, "", {{Kind::Error, "FLASH programing error!", {}}}},
        {"acknowledgement then invalid area in one event", 1, {{Ack, 0x55}}, false, "",
         {{Kind::Error, "Invalid FLASH area!", {}}}},
        {"error code then acknowledgement in one event", 3, {{Ack}, {Ack}, {0x44, Ack}}, false, "",
         {{Kind::Error, "FLASH programing error!", {}}}},
        {"no answer", 2, {{Ack}}, false, "56", {{Kind::Error, "Device not responce!", {}}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        dialogs.Messages.clear();
        // The handler is unhooked before the error box opens: nothing is judged meanwhile.
        bool hookedInBox = true;
        dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) { hookedInBox = Hooked(); };
        window->actLoadToDevice->trigger();
        for (size_t k = 0; k < row.Sent; ++k) {
            EXPECT_EQ(device.Take(packets[k].size()), packets[k]) << "packet " << k;
            if (k < row.Answers.size())
                device.Answer(row.Answers[k]);
        }
        ASSERT_TRUE(PumpUntil([&] { return forms::CurrentCursor() == forms::crDefault; }));
        EXPECT_TRUE(device.TakeAfter(30).empty()) << "nothing is sent after the end";
        EXPECT_FALSE(window->Timer1->Enabled());
        EXPECT_EQ(Hooked(), row.Hooked);
        EXPECT_EQ(Panel(1), row.Panel);
        EXPECT_EQ(dialogs.Messages, row.Shown);
        if (!row.Shown.empty()) {
            EXPECT_FALSE(hookedInBox);
        }
        EXPECT_TRUE(window->ComPort1->Open());
        dialogs.OnMessage = nullptr;
        DrainInput();
    }
}

TEST_F(DeviceLoadTest, AStreamCutInsideAPacketAndAFailingWriteEndAsTheirRowsSay)
{
    // A stream cut inside its second packet stops silently after the first.
    const Bytes whole = BuiltStream();
    auto cut = std::make_shared<TMemoryStream>();
    cut->Write(whole.data(), int32_t(packets[0].size() + 10));
    rtl::RunGuarded([&] { window->Exchange().StartLoad(cut); });
    EXPECT_EQ(device.Take(packets[0].size()), packets[0]);
    device.Answer({Ack});
    ASSERT_TRUE(PumpUntil([&] { return forms::CurrentCursor() == forms::crDefault; }));
    EXPECT_TRUE(device.TakeAfter(30).empty());
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_TRUE(Hooked());
    EXPECT_EQ(Panel(1), "20");
    EXPECT_EQ(dialogs.Messages, Messages{});

    // The port closed under a waiting load: the next packet's write fails with its text.
    window->actLoadToDevice->trigger();
    EXPECT_EQ(device.Take(packets[0].size()), packets[0]);
    window->ComPort1->SetOpen(false);
    rtl::RunGuarded([&] { window->ComPortTriggerAvail(window->ComPort1, 0); });
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_TRUE(Hooked());
    EXPECT_EQ(Panel(1), "20");
    EXPECT_EQ(dialogs.Messages, Messages({{Kind::Error, "COM7 is not open", {}}}));
}

TEST_F(DeviceLoadTest, FailuresBeforeTheFirstPacketOpenHookAndSendNothing)
{
    window->fedConfiguration->SetText(QString());
    window->actLoadToDevice->trigger();
    EXPECT_EQ(dialogs.Messages, Messages({{Kind::Plain, "Configuration file?", {}}}));
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_FALSE(Hooked());

    // A port that cannot be opened: its own error.
    dialogs.Messages.clear();
    window->fedConfiguration->SetText(Path("device.cfg"));
    window->ComPort1->SetComNumber(8);
    window->actLoadToDevice->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_NE(dialogs.Messages[0].Text.find(MissingDevice), std::string::npos) << dialogs.Messages[0].Text;
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_NE(Panel(0).find("Port close"), std::string::npos);
    EXPECT_FALSE(Hooked());
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_TRUE(device.TakeAfter(30).empty());
}

TEST_F(DeviceLoadTest, AnAttemptThatFailsOrAStreamGeneratedMeanwhileLeavesTheRunningLoadAlone)
{
    WriteFile(Path("broken.hex"), ":0400000001020304F0\n");
    struct TCase {
        const char* Name;
        // Tried while the load waits for its first answer.
        std::function<void()> Meanwhile;
        Messages Shown;
    };
    const TCase cases[] = {
        {"no configuration named",
         [&] {
             window->fedConfiguration->SetText(QString());
             window->actLoadToDevice->trigger();
         },
         {{Kind::Plain, "Configuration file?", {}}}},
        {"an image with a wrong checksum",
         [&] {
             window->fedProgramm->SetText(Path("broken.hex"));
             window->actLoadToDevice->trigger();
         },
         {{Kind::Error,
           "Wrong checksum! Line 1 of the image file \"" + Path("broken.hex").toStdString() +
               "\": the bytes add up to 0xFE, not 0",
           {}}}},
        {"a stream generated from other settings",
         [&] {
             window->cbLBLEN->setChecked(true);
             window->actGenerateStream->trigger();
         },
         {}},
        // The second build may fill the room of a stream built before, never the one sent.
        {"two streams generated from other settings",
         [&] {
             window->cbLBLEN->setChecked(true);
             window->actGenerateStream->trigger();
             window->cbUncrypted->setChecked(true);
             window->actGenerateStream->trigger();
         },
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs.Messages.clear();
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedProgramm->SetText(Path("image.hex"));
        window->cbLBLEN->setChecked(false);
        window->cbUncrypted->setChecked(false);
        window->actLoadToDevice->trigger();
        ASSERT_EQ(device.Take(packets[0].size()), packets[0]);
        c.Meanwhile();
        EXPECT_EQ(dialogs.Messages, c.Shown);
        EXPECT_TRUE(window->Timer1->Enabled());

        dialogs.Messages.clear();
        for (size_t k = 1; k < packets.size(); ++k) {
            device.Answer({Ack});
            EXPECT_EQ(device.Take(packets[k].size()), packets[k]) << "the rest of the stream goes out";
        }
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

TEST_F(DeviceLoadTest, LoadingWorksAgainAfterTheTerminalAndAnswersOfNoLoadDoNothing)
{
    window->ComPort1->SetOpen(true);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);
    window->actTestTerminal->trigger();
    closer.stop();
    ASSERT_TRUE(Hooked());

    // Before any load, bytes answer no packet: nothing is judged or sent.
    window->StatusBar->SetPanelText(1, QStringLiteral("kept"));
    device.Answer({Ack, 0x33});
    ASSERT_TRUE(PumpUntil([&] { return window->ComPort1->InputCount() == 2; }));
    PumpFor(30);
    EXPECT_EQ(dialogs.Messages, Messages{});
    EXPECT_EQ(Panel(1), "kept");
    EXPECT_TRUE(device.TakeAfter(20).empty());

    window->actLoadToDevice->trigger();
    for (const Bytes& packet : packets) {
        EXPECT_EQ(device.Take(packet.size()), packet);
        device.Answer({Ack});
    }
    ASSERT_TRUE(PumpUntil([&] { return Panel(1) == "Ok!"; }));
    EXPECT_EQ(dialogs.Messages, Messages{});
}

// ---------------------------------------------------------------------------------------
// The test terminal or the port settings opened while a load waits for the device's answer

TEST_F(SimulatorLoadTest, TheTerminalOrThePortSettingsOpenedMidLoadStopItWithoutADeviceError)
{
    // One page.
    const Bytes image = coretest::Pattern(128, 3);
    WriteFile(Path("image.hex"), coretest::IntelRecords(0x1000, image) + coretest::IntelEnd + "\n");
    Bytes expected(FlashSize, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin() + 0x1000);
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
        window->actLoadToDevice->trigger();
        ASSERT_TRUE(PumpUntil([&] { return Finished(); }, 20000));
        EXPECT_EQ(Panel(1), "Ok!");
        EXPECT_EQ(dialogs.Messages, Messages{});
        EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), expected);
    }
}

} // namespace
