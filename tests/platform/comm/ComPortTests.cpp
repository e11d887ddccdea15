/*
 * Runs TComPort against Linux pseudo-terminals: the port opens the slave end, while the test
 * sends, reads and hangs up at the master end. A port map file ties COM numbers to these devices,
 * so no real serial line is needed. Received bytes, timer ticks and a lost far end reach the port
 * through the event loop, so the tests pump it until a condition holds, or for a fixed time to
 * show that nothing more comes. The fixture records message texts, and several tests end by
 * demanding that there were none. Defaults, the number table and name lengths are tested without a
 * device.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PortTestSupport.h"
#include "SystemInputQueue.h"
#include "comm/ComPort.h"
#include "comm/PortMap.h"
#include "comm/PortSelection.h"
#include "rtl/Dialogs.h"

namespace {

// The built-in table would give these numbers to real lines, COM 7 to /dev/ttyS6 and COM 8 to
// /dev/ttyS7. The fixture's map overrides both.
constexpr uint16_t PtyCom = 7;
constexpr uint16_t MissingCom = 8;

// A port on COM 7, which names a fresh pseudo-terminal; COM 8 names a device that is not there.
class ComPortOnPty : public ::testing::Test {
protected:
    // The map is built from the path of pty, so pty must be constructed first. The order of the
    // member declarations decides that, not the order written here.
    ComPortOnPty() : map({{PtyCom, pty.SlavePath()}, {MissingCom, "/dev/ostrem-no-such-tty"}})
    {
        // The old handler is kept for the destructor to put back. The new one is in place before
        // the port exists, so a message from its construction is recorded too.
        previousHandler = rtl::SetMessageHandler(
            [this](rtl::MessageKind, const std::string& text) { shownMessages.push_back(text); });
        port = std::make_unique<TComPort>(nullptr, "ComPort1");
        port->SetComNumber(PtyCom);
    }
    ~ComPortOnPty() override
    {
        // The port goes first, while the message handler, the map and the pseudo-terminal are
        // still there. A message shown during its close is thus still recorded and does not reach
        // the previous handler.
        port.reset();
        // The fixture's handler captures this, so leaving it installed would have it write into a
        // destroyed fixture.
        rtl::SetMessageHandler(previousHandler);
    }

    // Collects pieces until at least count bytes are in or PumpUntil gives up. It returns what it
    // has in either case, so the caller has to compare the result to notice a shortfall.
    std::vector<uint8_t> ReceiveAtMaster(size_t count)
    {
        std::vector<uint8_t> received;
        PumpUntil([&] {
            const std::vector<uint8_t> more = pty.ReadAvailable();
            received.insert(received.end(), more.begin(), more.end());
            return received.size() >= count;
        });
        return received;
    }

    // Members are destroyed in reverse order, so pty must stay above map, which needs its path at
    // construction.
    TPseudoTerminal pty;
    TPortMapFile map;
    std::unique_ptr<TComPort> port;
    std::vector<std::string> shownMessages;
    rtl::MessageHandler previousHandler;
};

TEST(ComPortDefaults, StartsFromTheComponentDefaults)
{
    TComPort port(nullptr, "ComPort1");
    EXPECT_EQ(port.objectName(), "ComPort1");
    // COM 0 has no device in the table, so a port that was never given a number cannot be opened
    // by accident.
    EXPECT_EQ(port.ComNumber(), 0);
    EXPECT_EQ(port.TapiMode(), tmAuto);
    EXPECT_EQ(port.Baud(), 9600);
    EXPECT_EQ(port.Parity(), pNone);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.StopBits(), 1);
    EXPECT_TRUE(port.DTR());
    EXPECT_TRUE(port.RTS());
    EXPECT_EQ(port.HWFlowOptions(), 0);
    EXPECT_EQ(port.SWFlowOptions(), swfNone);
    EXPECT_EQ(port.XOnChar(), 17);
    EXPECT_EQ(port.XOffChar(), 19);
    EXPECT_EQ(port.Logging(), tlOff);
    EXPECT_EQ(port.Tracing(), tlOff);
    EXPECT_EQ(port.LogSize(), 10000u);
    EXPECT_EQ(port.TraceSize(), 10000u);
    EXPECT_TRUE(port.LogHex());
    EXPECT_TRUE(port.TraceHex());
    EXPECT_FALSE(port.LogAllHex());
    EXPECT_FALSE(port.TraceAllHex());
    EXPECT_FALSE(port.AutoOpen());
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LogName(), "");
    EXPECT_EQ(port.TraceName(), "");
}

// The settings file stores these seven by name.
TEST(ComPortDefaults, StoredPropertiesAreReachableByName)
{
    // Each value differs from the component's default, so a property that merely reads back its
    // default is caught.
    TComPort port(nullptr, "ComPort1");
    const std::vector<std::pair<const char*, QVariant>> values = {
        {"Baud", 57600},         {"ComNumber", 12}, {"DataBits", 7}, {"DTR", false},
        {"Parity", int(pSpace)}, {"RTS", false},    {"StopBits", 2}};
    for (const auto& [name, value] : values) {
        // setProperty returns false for a name the class does not declare, but still stores the
        // value as a dynamic property that property() would read back. The result of this call is
        // therefore what proves the name.
        EXPECT_TRUE(port.setProperty(name, value)) << name;
        EXPECT_EQ(port.property(name), value) << name;
    }
    // The getters confirm that the names lead to the port's real settings. Parity travels as an
    // int and must arrive as the enum value.
    EXPECT_EQ(port.Parity(), pSpace);
    EXPECT_EQ(port.ComNumber(), 12);
}

TEST(PortMap, DefaultTableAndOverride)
{
    // Without a map file the built-in table stands alone. The list below takes the first and last
    // number of each range and the first number past the end, 51.
    SetPortMapFile("");
    // Laid out by hand: each range's ends on one line.
    // clang-format off
    const std::vector<std::pair<uint16_t, std::string>> defaults = {
        {0, ""}, {1, "/dev/ttyS0"}, {10, "/dev/ttyS9"}, {11, "/dev/ttyUSB0"}, {30, "/dev/ttyUSB19"},
        {31, "/dev/ttyACM0"}, {50, "/dev/ttyACM19"}, {51, ""}, {65535, ""}};
    // clang-format on
    for (const auto& [number, device] : defaults)
        EXPECT_EQ(DeviceForComNumber(number), device) << "COM" << number;

    // A map changes only the numbers it names: COM 4 keeps /dev/ttyS3, and COM 60, which has no
    // device by default, gains one.
    TPortMapFile map({{3, "/dev/pts/42"}, {60, "/dev/ttyX"}});
    EXPECT_EQ(DeviceForComNumber(3), "/dev/pts/42");
    EXPECT_EQ(DeviceForComNumber(4), "/dev/ttyS3");
    EXPECT_EQ(DeviceForComNumber(60), "/dev/ttyX");
}

TEST_F(ComPortOnPty, OpensAndClosesAndReportsDevicesThatCannotOpen)
{
    port->SetOpen(true);
    EXPECT_TRUE(port->Open());
    EXPECT_EQ(port->DeviceName(), pty.SlavePath());
    port->SetOpen(true); // already open: nothing changes
    EXPECT_TRUE(port->Open());
    port->SetOpen(false);
    EXPECT_FALSE(port->Open());
    port->SetOpen(false); // closing a closed port does nothing

    // Three ways to have no device: 0 and 51 have an empty name in the table, and MissingCom names
    // a path that does not exist.
    for (uint16_t number : {uint16_t(0), MissingCom, uint16_t(51)}) {
        port->SetComNumber(number);
        // Caught by hand instead of with EXPECT_THROW, because the exception's text is examined as
        // well: it must not be empty.
        try {
            port->SetOpen(true);
            ADD_FAILURE() << "COM" << number << " opened";
        } catch (const EPortException& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        EXPECT_FALSE(port->Open()) << "COM" << number;
    }
    // A failed open is told to the caller by the exception alone, with no message box besides.
    EXPECT_TRUE(shownMessages.empty());
}

TEST_F(ComPortOnPty, ChangingTheComNumberWhileOpenMovesToTheNewDevice)
{
    TPseudoTerminal second;
    // This map is used in place of the fixture's, so it names COM 7 again beside the second
    // device.
    TPortMapFile twoPorts({{PtyCom, pty.SlavePath()}, {9, second.SlavePath()}});
    port->SetOpen(true);
    port->SetComNumber(9);
    EXPECT_TRUE(port->Open());
    const char byte = 'z';
    // Open() alone would also be true if the port had stayed on the old device. The byte arriving
    // at the second master proves the move.
    port->WritePortBlock(&byte, 1);
    PumpUntil([&] { return !second.ReadAvailable().empty(); }) ? SUCCEED() : ADD_FAILURE();
}

TEST_F(ComPortOnPty, ReceivedBytesArriveInOrderAndUnreadOnesWaitForTheNextEvent)
{
    std::vector<uint16_t> counts;
    std::string read;
    port->OnTriggerAvail = [&](TComPort* cp, uint16_t count) {
        EXPECT_EQ(cp, port.get());
        counts.push_back(count);
        // With "abc" received, one byte is read and 2 stay in the port's buffer.
        read += char(cp->ReadPortChar()); // one byte per event, leaving the rest
    };
    port->SetOpen(true);

    pty.Send("abc");
    ASSERT_TRUE(PumpUntil([&] { return counts.size() == 1 && port->InputCount() == 2; }));
    EXPECT_EQ(counts[0], 3);
    // Time for a repeated event to show up. The bytes left behind must not raise one by
    // themselves; the next event comes with new data.
    PumpFor(300);
    EXPECT_EQ(counts.size(), 1u) << "raised again for bytes the handler left";

    pty.Send("de");
    ASSERT_TRUE(PumpUntil([&] { return counts.size() == 2 && port->InputCount() == 3; }));
    // The count covers all that waits, not just what is new: "bc" left over and "de" just received
    // make 4. Reading one leaves the 3 waited for above.
    EXPECT_EQ(counts[1], 4);
    std::string rest;
    // Bytes can also be read outside the event, until InputCount is 0. A further read raises an
    // exception instead of returning a made-up byte.
    while (port->InputCount() > 0)
        rest += char(port->ReadPortChar());
    EXPECT_EQ(read + rest, "abcde");
    EXPECT_THROW(port->ReadPortChar(), EPortException);
    // RxCount counts bytes received, whether or not they were read, so it is 5 after "abc" and
    // "de".
    EXPECT_EQ(port->RxCount(), 5u);
}

TEST_F(ComPortOnPty, DataConsumerTakesTheBytesInsteadOfTheEvent)
{
    int availEvents = 0;
    QByteArray consumed;
    port->OnTriggerAvail = [&](TComPort*, uint16_t) { ++availEvents; };
    // While a consumer is set it gets the bytes directly: they do not enter the input buffer, and
    // the event is not raised.
    port->SetDataConsumer([&](const QByteArray& bytes) { consumed += bytes; });
    port->SetOpen(true);
    pty.Send("xyz");
    ASSERT_TRUE(PumpUntil([&] { return consumed == "xyz"; }));
    PumpFor(100);
    EXPECT_EQ(availEvents, 0);
    EXPECT_EQ(port->InputCount(), 0);

    // An empty function removes the consumer, also while the port is open, and the next byte takes
    // the usual way through buffer and event.
    port->SetDataConsumer({});
    pty.Send("q");
    ASSERT_TRUE(PumpUntil([&] { return availEvents == 1; }));
    EXPECT_EQ(port->ReadPortChar(), 'q');
}

TEST_F(ComPortOnPty, PurgeInputDropsAlsoWhatTheSystemHolds)
{
    // Looks at the same terminal's input queue from outside the port, to tell bytes the system
    // still holds from bytes the port has already taken.
    const testsupport::TSystemInputQueue systemQueue(pty.SlavePath());
    ASSERT_TRUE(systemQueue.Ready());
    port->SetOpen(true);
    pty.Send("ab");
    // Now "ab" is in the port's own buffer. The "cd" sent next stays in the system's queue, so the
    // purge has both places to empty.
    ASSERT_TRUE(PumpUntil([&] { return port->InputCount() == 2; }));
    pty.Send("cd");
    // In the system's buffer, with no turn of the event loop to hand it over.
    ASSERT_TRUE(systemQueue.WaitForCount(2));
    port->PurgeInput();
    EXPECT_EQ(port->InputCount(), 0);
    EXPECT_EQ(systemQueue.Count(), 0);

    // Bytes arrive in order: once the next one is in, nothing sent before it is left to come.
    pty.Send("e");
    ASSERT_TRUE(PumpUntil([&] { return port->InputCount() > 0; }));
    EXPECT_EQ(port->InputCount(), 1);
    EXPECT_EQ(port->ReadPortChar(), 'e');
    EXPECT_TRUE(port->Open());
    port->SetOpen(false);
    // A purge on a closed port must neither raise nor show a message.
    port->PurgeInput();
    EXPECT_TRUE(shownMessages.empty());
}

TEST_F(ComPortOnPty, LargestBlockArrivesWholeAtTheFarEnd)
{
    std::vector<uint8_t> block(65535);
    // A step of 7 repeats after 256 bytes, so i / 256 shifts each run by one: byte 0 is 0 and byte
    // 256 is 1. A lost, doubled or swapped run of 256 bytes is thereby seen.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + i / 256);
    port->SetOpen(true);
    port->WritePortBlock(block.data(), int32_t(block.size()));
    // The full count stands as soon as the call returns, before the master has read anything.
    EXPECT_EQ(port->TxCount(), block.size());
    EXPECT_EQ(ReceiveAtMaster(block.size()), block);
}

TEST_F(ComPortOnPty, WritingToAClosedPortRaises)
{
    const char byte = 0;
    EXPECT_THROW(port->WritePortBlock(&byte, 1), EPortException);
}

// One set of port settings beside what the terminal must then report. The two flag fields hold
// only the bits named beside them, and ExpectLine masks the terminal's flags the same way.
struct LineCase {
    int32_t baud;
    speed_t speed;
    TParity parity;
    tcflag_t parityFlags; // of PARODD | CMSPAR
    uint16_t dataBits;
    uint16_t stopBits;
    TSWFlowOptions swFlow;
    tcflag_t swFlags; // of IXON | IXOFF
    uint8_t xon;
    uint8_t xoff;
};

// Mark and space parity have no flag of their own: CMSPAR makes the parity bit fixed, with PARODD
// for mark and without it for space. Transmit flow control is IXON, receive is IXOFF. Some rows
// use unusual XOn and XOff characters, down to 0 and up to 255, to show that they are passed on.
const LineCase LineCases[] = {
    {9600, B9600, pNone, 0, 8, 1, swfNone, 0, 17, 19},
    {57600, B57600, pOdd, PARODD, 7, 2, swfTransmit, IXON, 1, 2},
    {115200, B115200, pEven, 0, 6, 1, swfReceive, IXOFF, 0x11, 0x13},
    {300, B300, pMark, PARODD | CMSPAR, 5, 2, swfBoth, IXON | IXOFF, 0x51, 0x53},
    {38400, B38400, pSpace, CMSPAR, 8, 1, swfNone, 0, 255, 0},
};

// Terminal settings belong to the device and not to one descriptor, so the test's own descriptor
// on the slave sees what the port has set.
void ExpectLine(int slaveFd, const LineCase& c)
{
    termios tio{};
    ASSERT_EQ(::tcgetattr(slaveFd, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parityFlags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stopBits == 2);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), c.swFlags);
    EXPECT_EQ(tio.c_cc[VSTART], c.xon);
    EXPECT_EQ(tio.c_cc[VSTOP], c.xoff);
}

// On an open port each setter takes effect at once, so the line passes through mixed states here.
// What counts is the state after the last call.
void ApplyLine(TComPort& port, const LineCase& c)
{
    port.SetBaud(c.baud);
    port.SetParity(c.parity);
    port.SetDataBits(c.dataBits);
    port.SetStopBits(c.stopBits);
    port.SetSWFlowOptions(c.swFlow);
    port.SetXOnChar(c.xon);
    port.SetXOffChar(c.xoff);
}

// Each case is set while closed and then opened, and also reached from the previous case
// while the port stays open. A Linux pseudo-terminal forces CS8 and clears PARENB, so the
// data bits and parity-enable cannot be seen here; DTR, RTS and hardware flow control are
// not available on it and must not get in the way.
TEST_F(ComPortOnPty, LineSettingsReachTheDeviceWhenOpenedAndWhileOpen)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    port->SetDTR(false);
    port->SetHWFlowOptions(HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS));
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE("closed, baud " + std::to_string(c.baud));
        port->SetOpen(false);
        ApplyLine(*port, c);
        port->SetOpen(true);
        ExpectLine(slave, c);
    }
    // The port is still open with the last row's settings, so the first row is a real change here
    // too, from 38400 to 9600. Its staying open is asserted before the terminal is read.
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE("open, baud " + std::to_string(c.baud));
        ApplyLine(*port, c);
        ASSERT_TRUE(port->Open());
        ExpectLine(slave, c);
    }
    port->SetRTS(false);
    port->SetDTR(true);
    EXPECT_TRUE(port->Open());
    ::close(slave);
    EXPECT_TRUE(shownMessages.empty());
}

TEST_F(ComPortOnPty, SettingsTheDeviceCannotTakeAreRefusedAtOpen)
{
    const std::vector<std::function<void(TComPort&)>> bad = {
        [](TComPort& p) { p.SetBaud(0); }, [](TComPort& p) { p.SetDataBits(9); }, [](TComPort& p) { p.SetDataBits(4); },
        [](TComPort& p) { p.SetStopBits(3); }};
    // Each case has its own port, so one bad setting does not hide another. The fixture's port
    // stays closed and does not hold the device.
    for (size_t i = 0; i < bad.size(); ++i) {
        TComPort p(nullptr, "ComPort2");
        p.SetComNumber(PtyCom);
        // The setter stands outside EXPECT_THROW: it must accept the value, and the refusal has to
        // come at the open. An exception thrown here would fail the test.
        bad[i](p);
        EXPECT_THROW(p.SetOpen(true), EPortException) << "case " << i;
        EXPECT_FALSE(p.Open()) << "case " << i;
    }
}

TEST_F(ComPortOnPty, FarEndClosingReportsOneErrorAndLeavesThePortClosed)
{
    std::vector<std::string> errors;
    port->OnPortError = [&](TComPort* cp, const std::string& reason) {
        EXPECT_EQ(cp, port.get());
        // The port is already closed when the handler runs, so a handler sees the final state.
        EXPECT_FALSE(cp->Open());
        errors.push_back(reason);
    };
    int timerTicks = 0;
    port->OnTriggerTimer = [&](TComPort*) { ++timerTicks; };
    port->SetOpen(true);
    // At least one tick is awaited first. Without it, a timer that never ran would pass the check
    // that it has stopped.
    ASSERT_TRUE(PumpUntil([&] { return timerTicks > 0; }));

    // With the master gone, the slave's read fails with EIO, which is the "Input/output error" at
    // the end of the expected text.
    pty.CloseMaster();
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
    // Time for a second report of the same failure, which must not come.
    PumpFor(300);
    EXPECT_EQ(errors.size(), 1u);
    // In words a user understands, with the system's own text after them.
    EXPECT_EQ(errors[0],
              "COM7 (" + pty.SlavePath() +
                  "): the device or its adapter was disconnected, or the far end closed the line "
                  "(Input/output error)");
    EXPECT_FALSE(port->Open());
    const int ticksAfterClose = timerTicks;
    PumpFor(250);
    EXPECT_EQ(timerTicks, ticksAfterClose) << "timer still runs on a failed port";
    EXPECT_TRUE(shownMessages.empty());
    const char byte = 1;
    // After the failure the port behaves like one that was closed by hand: writing raises.
    EXPECT_THROW(port->WritePortBlock(&byte, 1), EPortException);
}

TEST_F(ComPortOnPty, OpenCloseEventFollowsThePortWhateverTheCause)
{
    TPseudoTerminal second;
    TPortMapFile twoPorts(
        {{PtyCom, pty.SlavePath()}, {9, second.SlavePath()}, {MissingCom, "/dev/ostrem-no-such-tty"}});
    std::vector<bool> seen;
    port->OnOpenClose = [&](TComPort* cp) {
        EXPECT_EQ(cp, port.get());
        // The state is read inside the event, so the list shows that Open() already has its new
        // value when the event is raised.
        seen.push_back(cp->Open());
    };
    using Seen = std::vector<bool>;
    // The steps build on each other, each starting from the state the one before left. A change of
    // device while open counts as a close and an open, {false, true}; a call that changes nothing,
    // and an open that fails, give no event.
    const struct {
        const char* Name;
        std::function<void()> Step;
        Seen Expected;
    } steps[] = {
        {"open", [&] { port->SetOpen(true); }, {true}},
        {"open again", [&] { port->SetOpen(true); }, {}},
        {"another device while open", [&] { port->SetComNumber(9); }, {false, true}},
        {"close", [&] { port->SetOpen(false); }, {false}},
        {"close again", [&] { port->SetOpen(false); }, {}},
        {"a device that is not there",
         [&] {
             port->SetComNumber(MissingCom);
             EXPECT_THROW(port->SetOpen(true), EPortException);
         },
         {}},
        {"reopen",
         [&] {
             port->SetComNumber(9);
             port->SetOpen(true);
         },
         {true}},
        {"the far end closes",
         [&] {
             second.CloseMaster();
             // In a lambda an ASSERT leaves only the lambda. The comparison after the step still
             // runs and reports the missing event.
             ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
             PumpFor(100);
         },
         {false}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        // Cleared before the step, so each expectation covers that step's events alone.
        seen.clear();
        step.Step();
        EXPECT_EQ(seen, step.Expected);
    }

    // Not raised while the component is destroyed: its owner may be half gone by then.
    port->SetComNumber(PtyCom);
    port->SetOpen(true);
    seen.clear();
    // The port is open at this point, so its destruction does close a device, and that close is
    // the one that must stay silent.
    port.reset();
    EXPECT_EQ(seen, Seen{});
}

TEST_F(ComPortOnPty, ProbingListsThePtyFreeAndWhileHeldOpen)
{
    EXPECT_TRUE(ProbeComPort(PtyCom));
    EXPECT_FALSE(ProbeComPort(MissingCom));
    EXPECT_FALSE(ProbeComPort(0));

    // A new selection for each call, so the second list is made by probing again while the port is
    // open.
    auto listed = [] {
        TPortSelection selection;
        selection.ListDirectPorts();
        return selection.Items;
    };
    const std::string item = "Direct to COM" + std::to_string(PtyCom);
    std::vector<std::string> items = listed();
    EXPECT_NE(std::find(items.begin(), items.end(), item), items.end());
    EXPECT_EQ(std::find(items.begin(), items.end(), "Direct to COM8"), items.end());

    port->SetOpen(true);
    items = listed();
    // A port in use is still listed, and the check below shows that probing it did not close it.
    EXPECT_NE(std::find(items.begin(), items.end(), item), items.end());
    EXPECT_TRUE(port->Open()) << "probing disturbed the open port";
}

TEST_F(ComPortOnPty, TraceDumpAppendAndClear)
{
    const std::string file = map.TempPath("COMPORT.TRC");
    port->SetTraceName(file);
    port->SetTracing(tlOn);
    port->SetOpen(true);
    port->WritePortBlock("AB\r", 3);
    pty.Send("ok\n");
    ASSERT_TRUE(PumpUntil([&] { return port->InputCount() == 3; }));
    // Printable characters stand as they are and others as two hex digits in angle brackets. A
    // change of direction starts a new line.
    const std::string expected = "Tx: AB<0D>\nRx: ok<0A>\n";

    // tlDump is a command and not a lasting state: it writes the file, and Tracing() then returns
    // to what it was, here tlOn.
    port->SetTracing(tlDump);
    EXPECT_EQ(ReadWholeFile(file), expected);
    EXPECT_EQ(port->Tracing(), tlOn);
    port->SetTracing(tlDump); // replaces, does not add
    EXPECT_EQ(ReadWholeFile(file), expected);

    port->SetTracing(tlPause);
    port->WritePortBlock("C", 1); // not recorded while paused
    // Appending adds the same record a second time and keeps the pause. The "C" written while
    // paused appears in neither copy.
    port->SetTracing(tlAppend);
    EXPECT_EQ(ReadWholeFile(file), expected + expected);
    EXPECT_EQ(port->Tracing(), tlPause);

    // Clearing empties the record in memory and leaves the mode alone. The dump that follows
    // replaces the file with an empty one.
    port->SetTracing(tlClear);
    EXPECT_EQ(port->Tracing(), tlPause);
    port->SetTracing(tlDump);
    EXPECT_EQ(ReadWholeFile(file), "");

    port->SetTracing(tlOff);
    // Clearing while off must not switch the trace on.
    port->SetTracing(tlClear);
    EXPECT_EQ(port->Tracing(), tlOff);
}

TEST_F(ComPortOnPty, TraceKeepsTheLastTraceSizeBytes)
{
    const std::string file = map.TempPath("small.trc");
    port->SetTraceName(file);
    // The limit is in bytes: of the six written, the last four remain, "3456".
    port->SetTraceSize(4);
    port->SetTracing(tlOn);
    port->SetOpen(true);
    port->WritePortBlock("123456", 6);
    port->SetTracing(tlDump);
    EXPECT_EQ(ReadWholeFile(file), "Tx: 3456\n");
    // A smaller size cuts what is already recorded to its last two bytes, '5' and '6'. The hex
    // form is applied when dumping, so it also holds for bytes recorded before it was chosen: 35
    // 36.
    port->SetTraceSize(2);
    port->SetTraceAllHex(true);
    port->SetTracing(tlDump);
    EXPECT_EQ(ReadWholeFile(file), "Tx: 35 36\n");
}

TEST_F(ComPortOnPty, LogRecordsThePortsEvents)
{
    const std::string file = map.TempPath("COMPORT.LOG");
    port->SetLogName(file);
    // Switched on before the port opens, so that the opening is the first event looked for.
    port->SetLogging(tlOn);
    port->SetBaud(57600);
    port->SetOpen(true);
    port->WritePortBlock("hi\x01", 3);
    pty.Send("K");
    ASSERT_TRUE(PumpUntil([&] { return port->InputCount() == 1; }));
    port->SetParity(pEven);
    port->SetOpen(false);
    port->SetLogging(tlDump);
    EXPECT_EQ(port->Logging(), tlOn);

    const std::string log = ReadWholeFile(file);
    const std::vector<std::string> events = {"Open COM7 " + pty.SlavePath() + " 57600 8 N 1", "Write 3 bytes: hi<01>",
                                             "Read 1 bytes: K", "Line settings 57600 8 E 1", "Close\n"};
    // Each search begins where the last event was found, so the events must stand in this order.
    // An event not found leaves the position, and the next ones are still looked for.
    size_t at = 0;
    for (const std::string& event : events) {
        const size_t found = log.find(event, at);
        EXPECT_NE(found, std::string::npos) << event << "\nin\n" << log;
        if (found != std::string::npos)
            at = found;
    }
    // Every line starts with its time stamp.
    EXPECT_EQ(log.substr(0, 2), "20");
    EXPECT_EQ(log[10], ' ');

    // The log's size counts entries, while the trace's counts bytes: with 1, the last line,
    // "Close", is what remains.
    port->SetLogSize(1);
    port->SetLogging(tlDump);
    const std::string last = ReadWholeFile(file);
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1);
    EXPECT_NE(last.find("Close"), std::string::npos);
}

TEST_F(ComPortOnPty, RecordsStillOnAreAppendedWhenThePortGoesAway)
{
    const std::string traceFile = map.TempPath("exit.trc");
    const std::string logFile = map.TempPath("exit.log");
    port->SetTraceName(traceFile);
    port->SetLogName(logFile);
    port->SetTracing(tlOn);
    port->SetLogging(tlPause);
    port->SetOpen(true);
    port->WritePortBlock("x", 1);
    // No dump was asked for and the port is still open. Destroying it has to write the trace, or
    // the record would be lost with it.
    port.reset();
    EXPECT_EQ(ReadWholeFile(traceFile), "Tx: x\n");
    // The log was paused before the open and the write, so it has nothing to append.
    EXPECT_EQ(ReadWholeFile(logFile), "") << "nothing was logged while paused";
}

TEST(ComPortNames, LogAndTraceNamesAreCutTo255Characters)
{
    const std::string longAscii(300, 'a');
    // 254 letters and the accented one make 255 characters but 256 bytes, so cutting by bytes
    // would split the last character in two. The literal is divided before "cd" because c and d
    // are hex digits and would otherwise be read as part of the escape.
    const std::string accented = std::string(254, 'b') + "\xC3\xA9" + "cd"; // e-acute is one character
    const std::vector<std::pair<std::string, std::string>> cases = {{"COMPORT.TRC", "COMPORT.TRC"},
                                                                    {std::string(255, 'a'), std::string(255, 'a')},
                                                                    {longAscii, std::string(255, 'a')},
                                                                    {accented, std::string(254, 'b') + "\xC3\xA9"},
                                                                    {"", ""}};
    TComPort port(nullptr, "ComPort1");
    for (const auto& [given, kept] : cases) {
        port.SetTraceName(given);
        port.SetLogName(given);
        EXPECT_EQ(port.TraceName(), kept);
        EXPECT_EQ(port.LogName(), kept);
    }
}

} // namespace
