// Loading into a device at the far end of a pseudo-terminal through the main window of the
// program this is built for (WindowTraits.h): the simulated bootloader for whole images, a
// device played by the test for every way a load ends.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LoadFixture.h"
#include "PortTakers.h"
#include "rtl/Guard.h"
#include "serial-dialogs/ComPortSettings.h"

using namespace loadtest;

namespace {

// ---------------------------------------------------------------------------------------
// Whole images into the simulated bootloader

TEST_F(SimulatorLoadTest, AnImageWithAGapLandsInFlashWithEveryOption)
{
    WriteFile(Path("image.hex"), ImageRunsAsHex() + coretest::IntelEnd + "\n");
    std::vector<const char*> images = {"image.hex"};
    if (TProgram::ReadsSRecords) {
        WriteFile(Path("image.s19"), ImageRunsAsSRecords() + coretest::SEnd + "\n");
        images.push_back("image.s19");
    }
    const std::vector<windowtest::TOptionBox> boxes = TProgram::OptionBoxes();
    for (const char* image : images) {
        for (unsigned checked = 0; checked < 1u << boxes.size(); ++checked) {
            std::string name = image;
            bool plain = false;
            for (size_t k = 0; k < boxes.size(); ++k) {
                const bool on = checked >> k & 1u;
                name += std::string(on ? ", " : ", no ") + boxes[k].Name;
                plain = plain || (on && boxes[k].Box == &TfrmMain::cbUncrypted);
            }
            SCOPED_TRACE(name);
            dialogs.Messages.clear();
            StartSimulator(plain ? std::vector<std::string>{"--plain"} : std::vector<std::string>{});
            EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port close");
            window->fedProgramm->SetText(Path(image));
            for (size_t k = 0; k < boxes.size(); ++k)
                boxes[k].In(*window)->setChecked(checked >> k & 1u);
            LoadAndExpectOk();
            EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port open") << "the load opened the port";
            EXPECT_TRUE(Hooked());
            const bool readProtection = TProgram::SetsReadProtection(*window);
            window.reset();
            const std::string summary = simulator->Summary();
            EXPECT_NE(summary.find(readProtection ? "read-protection=yes" : "read-protection=no"), std::string::npos)
                << summary;
            EXPECT_NE(summary.find("finished=1"), std::string::npos) << summary;
            EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), ExpectedFlash());
        }
    }
}

// A download cut off at the end of a line holds part of the firmware: nothing of it may reach
// the device, and the load must not end with "Ok!".
TEST_F(SimulatorLoadTest, AnImageCutOffBeforeItsEndRecordSendsNothing)
{
    WriteFile(Path("cut.hex"), ImageRunsAsHex());
    struct TCase {
        const char* Image;
        const char* Missing;
    };
    std::vector<TCase> cases = {{"cut.hex", "an end record (type 01)"}};
    if (TProgram::ReadsSRecords) {
        WriteFile(Path("cut.s19"), ImageRunsAsSRecords());
        cases.push_back({"cut.s19", "a termination record (S7, S8 or S9)"});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Image);
        dialogs.Messages.clear();
        StartSimulator({});
        window->fedProgramm->SetText(Path(c.Image));
        Load();
        EXPECT_EQ(dialogs.Messages,
                  Messages({{Kind::Error,
                             "The image file \"" + Path(c.Image).toStdString() + "\" ends without " + c.Missing +
                                 "; the file may be cut off",
                             {}}}));
        EXPECT_NE(Panel(1), "Ok!");
        EXPECT_FALSE(window->ComPort1->Open());
        window.reset();
        const std::string summary = simulator->Summary();
        EXPECT_NE(summary.find("packets=0 "), std::string::npos) << summary;
    }
}

TEST_F(SimulatorLoadTest, TheDeviceVanishingMidLoadEndsItWithThePortsError)
{
    WriteFile(Path("image.hex"), coretest::IntelRecords(0, coretest::Pattern(1024)) + coretest::IntelEnd + "\n");
    StartSimulator({"--vanish-at", "5"});
    // Far longer than the vanishing takes, also for the program whose own time-out is short.
    window->Exchange().SetAnswerTimeoutMs(60000);
    window->fedProgramm->SetText(Path("image.hex"));
    const std::vector<Bytes> sent = Packets(BuiltStream());
    Load();
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }, 5000));
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(window->Timer1->Enabled());
    EXPECT_FALSE(Hooked());
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text,
              "COM7 (" + simulator->DevicePath() +
                  "): the device or its adapter was disconnected, or the far end closed "
                  "the line (Input/output error)");
    EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port close");
    // Five packets went out: the panel shows "Error!" or keeps their count.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(Panel(1), TProgram::FailedLoadShowsError ? "Error!" : BytesSent(sent, 5));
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
        Load();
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

// ---------------------------------------------------------------------------------------
// Every way a load ends, against a device the test plays

TEST_F(DeviceLoadTest, CountsTheBytesAndSendsOnePacketPerAnswerEventWithoutTouchingTheOutputFile)
{
    ASSERT_GE(packets.size(), 3u);
    WriteFile(Path("out.bin"), "an older stream");
    Load();
    EXPECT_EQ(device.Take(packets[0].size()), packets[0]);
    EXPECT_EQ(Panel(1), "20");
    EXPECT_EQ(Panel(0), "Com7 57600 8 N 1. Port open");
    EXPECT_EQ(forms::CurrentCursor(), forms::crHourGlass);
    // The answer time-out, once the 20 bytes' 3.5 ms on the wire at 57600 baud have passed.
    EXPECT_EQ(window->Timer1->Interval(), TProgram::AnswerTimeoutMs + 4);
    EXPECT_TRUE(window->Timer1->Enabled());

    // Two acknowledgements in one event: one packet follows, and the stream is not done.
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
    Load();
    EXPECT_EQ(device.Take(packets[0].size()), packets[0]);
    EXPECT_EQ(Panel(0), "unchanged");
    EXPECT_EQ(Panel(1), "20");
}

TEST_F(DeviceLoadTest, EveryEndLeavesItsCursorTimerHandlerPanelAndBox)
{
    window->Exchange().SetAnswerTimeoutMs(300);
    struct TRow {
        const char* Name;
        Bytes Stream;
        // Packets sent, and one answer event for each of the first ones; silence after.
        size_t Sent;
        std::vector<Bytes> Answers;
        bool Hooked;
        std::string Panel;
        Messages Shown;
        // Whether the answer handler is still hooked while the box is up.
        bool HookedInBox = false;
    };
    const Bytes p18 = Packet(18, 0x01), p34 = Packet(34, 0x02), p0 = Packet(0, 0);
    const Bytes two = Join({p18, p34});
    const Bytes four = Join({p18, p34, Packet(18, 0x03), Packet(18, 0x04)});
    const Kind code = TProgram::ErrorCodeBox;
    const bool hookedInCodeBox = TProgram::HookedWhileTheCodeBoxIsUp;
    const auto failed = [](const char* count) { return TProgram::FailedLoadShowsError ? "Error!" : count; };
    const TRow rows[] = {
        {"stream ends at a packet boundary", p18, 1, {{0xFF}}, true, "Ok!", {}},
        {"empty stream", {}, 0, {}, true, "Ok!", {}},
        {"zero-length packet", p0, 1, {{0x00}}, true, "Ok!", {}},
        {"every packet acknowledged", four, 4, {{Ack}, {0x00}, {0x06}, {0xFF}}, true, "Ok!", {}},
        {"error code", two, 1, {{0x33}}, false, "", {{code, "Sended packet formating error!", {}}}, hookedInCodeBox},
        {"CRC error", four, 1, {{0x22}}, false, "", {{code, "Sended packet CRC error!", {}}}, hookedInCodeBox},
        {"formatting error",
         four,
         2,
         {{Ack}, {0x33}},
         false,
         "",
         {{code, "Sended packet formating error!", {}}},
         hookedInCodeBox},
        {"programming error",
         four,
         2,
         {{Ack}, {0x44}},
         false,
         "",
         {{code, "FLASH programing error!", {}}},
         hookedInCodeBox},
        {"acknowledgement then error code in one event",
         two,
         1,
         {{Ack, 0x22}},
         false,
         "",
         {{code, "Sended packet CRC error!", {}}},
         hookedInCodeBox},
        {"acknowledgement then invalid area in one event",
         four,
         1,
         {{Ack, 0x55}},
         false,
         "",
         {{code, "Invalid FLASH area!", {}}},
         hookedInCodeBox},
        {"error code then acknowledgement in one event",
         four,
         3,
         {{Ack}, {Ack}, {0x44, Ack}},
         false,
         "",
         {{code, "FLASH programing error!", {}}},
         hookedInCodeBox},
        {"no answer", two, 1, {}, false, failed("20"), {{Kind::Error, "Device not responce!", {}}}},
        {"no answer to the second packet",
         four,
         2,
         {{Ack}},
         false,
         failed("56"),
         {{Kind::Error, "Device not responce!", {}}}},
        {"cut after a length byte", Join({p18, Bytes{0x00}}), 1, {{Ack}}, true, "20", {}},
        {"cut inside a body", Join({p18, Bytes(p34.begin(), p34.begin() + 10)}), 1, {{Ack}}, true, "20", {}},
        {"length field above 65533",
         Join({p18, Packet(65534, 0x03)}),
         1,
         {{Ack}},
         true,
         "20",
         {{Kind::Error, "Range check error", {}}},
         true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        dialogs.Messages.clear();
        window->StatusBar->SetPanelText(1, QString());
        bool hookedInBox = !row.HookedInBox;
        dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) { hookedInBox = Hooked(); };
        LoadStream(row.Stream);
        const std::vector<Bytes> sent = Packets(row.Stream);
        for (size_t k = 0; k < row.Sent; ++k) {
            EXPECT_EQ(device.Take(sent[k].size()), sent[k]) << "packet " << k;
            EXPECT_EQ(Panel(1), BytesSent(sent, k + 1)) << "packet " << k;
            if (k < row.Answers.size())
                device.Answer(row.Answers[k]);
        }
        const bool ended = PumpUntil([&] { return forms::CurrentCursor() == forms::crDefault; });
        dialogs.OnMessage = nullptr;
        ASSERT_TRUE(ended);
        EXPECT_TRUE(device.TakeAfter(30).empty()) << "nothing is sent after the end";
        EXPECT_FALSE(window->Timer1->Enabled());
        EXPECT_EQ(Hooked(), row.Hooked);
        EXPECT_EQ(Panel(1), row.Panel);
        EXPECT_EQ(dialogs.Messages, row.Shown);
        if (!row.Shown.empty()) {
            EXPECT_EQ(hookedInBox, row.HookedInBox);
        }
        EXPECT_TRUE(window->ComPort1->Open());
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
    Load();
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
    Load();
    EXPECT_EQ(dialogs.Messages, Messages({{Kind::Plain, "Configuration file?", {}}}));
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_FALSE(Hooked());

    // A port that cannot be opened: its own error.
    dialogs.Messages.clear();
    window->fedConfiguration->SetText(Path("device.cfg"));
    window->ComPort1->SetComNumber(8);
    Load();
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
    const std::vector<windowtest::TOptionBox> boxes = TProgram::OptionBoxes();
    ExpectTheRunningLoadToGoOn({
        {"no configuration named",
         [&] {
             window->fedConfiguration->SetText(QString());
             Load();
         },
         {{Kind::Plain, "Configuration file?", {}}}},
        {"a stream generated from other settings",
         [&] {
             for (const windowtest::TOptionBox& box : boxes)
                 box.In(*window)->toggle();
             window->actGenerateStream->trigger();
         },
         {}},
        // Each build after the first may fill the room of a stream built before, never the one
        // sent.
        {"a stream generated after each change of a check box",
         [&] {
             for (const windowtest::TOptionBox& box : boxes) {
                 box.In(*window)->toggle();
                 window->actGenerateStream->trigger();
             }
         },
         {}},
    });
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
    // The port closes once, queued, after the failure: the panel follows that close.
    device.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return Panel(0) == closed; })) << Panel(0);
    EXPECT_FALSE(window->ComPort1->Open());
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

    // Before any load, bytes answer no packet: nothing is judged or sent. The handler the
    // terminal hooked again runs on them, counted.
    int handled = 0;
    const auto handler = window->ComPort1->OnTriggerAvail;
    window->ComPort1->OnTriggerAvail = [&handled, handler](TComPort* CP, uint16_t Count) {
        handler(CP, Count);
        ++handled;
    };
    window->StatusBar->SetPanelText(1, QStringLiteral("kept"));
    device.Answer({Ack, 0x33});
    ASSERT_TRUE(PumpUntil([&] { return window->ComPort1->InputCount() == 2 && handled > 0; }));
    EXPECT_EQ(dialogs.Messages, Messages{});
    EXPECT_EQ(Panel(1), "kept");
    EXPECT_TRUE(device.TakeAfter(20).empty());

    Load();
    for (const Bytes& packet : packets) {
        EXPECT_EQ(device.Take(packet.size()), packet);
        device.Answer({Ack});
    }
    ASSERT_TRUE(PumpUntil([&] { return Panel(1) == "Ok!"; }));
    EXPECT_EQ(dialogs.Messages, Messages{});
}

} // namespace
