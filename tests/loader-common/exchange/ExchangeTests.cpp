/*
 * Drives a loader exchange over a pseudo-terminal whose far end the test plays, checking the bytes
 * sent and the panel text, dialogs, timer, cursor and port handler after each step. The fixture's
 * Load puts packets into a fresh stream and starts the exchange, which sends the first packet;
 * Take collects it, and Answer returns bytes that reach the port's handler once the event loop
 * turns. Packets have to be taken before they are answered, because Take also empties what has
 * been received. The port, timer and dialog recorder are shared by all loads of one test, so loops
 * clear or rebuild what the previous case left behind.
 */
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "HexBytes.h"
#include "LoaderTestNames.h"
#include "SystemInputQueue.h"
#include "forms/Application.h"
#include "loader-common/exchange/LoaderErrors.h"
#include "loader-common/exchange/LoaderExchange.h"
#include "rtl/Guard.h"

using namespace loadertest;

namespace {

// The fake device's port map and the port's own number both use this value, which is how opening
// COM7 reaches the pseudo-terminal. It also appears in the expected error texts.
constexpr uint16_t DeviceCom = 7;
// Long enough for a pseudo-terminal's round trip under a sanitizer, short enough to wait out.
constexpr int ShortTimeoutMs = 300;

// The count must not exceed the size, or the range would run past the end of the bytes.
Bytes Prefix(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

class ExchangeTest : public ::testing::Test {
protected:
    // The number is set before any load, since the load itself opens the port. The timer starts
    // disabled, so an enabled timer later on means that a load started it.
    void SetUp() override
    {
        port.SetComNumber(DeviceCom);
        timer.SetEnabled(false);
        Make(OstremAExchange);
    }

    // Replaces only the exchange. The port stays open or hooked as it was, and the panel text and
    // status count carry over, so a changed answer time-out is the main thing a new exchange
    // resets for the next case.
    void Make(const TExchangeVariant& variant)
    {
        exchange = std::make_unique<TLoaderExchange>(
            variant,
            TExchangeHooks{port, timer, [this](const std::string& text) { resultText = text; },
                           [this] { ++portStatusShown; }});
    }

    // The stream as a build leaves it (positioned at its end), then the load's own steps, run
    // as the action runs them.
    void Load(const Bytes& bytes)
    {
        // A new stream for each load drops the fixture's reference to the former one, so
        // use_count() later counts holders of this stream alone.
        stream = std::make_shared<TMemoryStream>();
        stream->Write(bytes);
        // An exception from StartLoad ends up as a recorded message instead of leaving the test
        // body, which lets tests compare it like any other dialog.
        rtl::RunGuarded([this] { exchange->StartLoad(stream); });
    }

    bool Hooked() const { return bool(port.OnTriggerAvail); }

    // Run uses ASSERT macros, and a failed ASSERT returns only from the lambda it stands in. The
    // calling test carries on, with the failure recorded.
    struct TEndedLoad {
        const char* Name;
        // Runs a load to its end.
        std::function<void()> Run;
    };
    // Every way a load ends.
    std::vector<TEndedLoad> EndedLoads()
    {
        // Each packet is 20 bytes long: two length bytes and 18 of body. The lambdas hold copies,
        // because they run after this function has returned.
        const Bytes first = Packet(18, 1), second = Packet(18, 2);
        return {
            {"after Ok!",
             [this, first] {
                 // With a single packet in the stream, one acknowledgement is enough to end the
                 // load.
                 Load(first);
                 ASSERT_EQ(device.Take(first.size()), first);
                 device.Answer({Ack});
                 ASSERT_TRUE(PumpUntil([&] { return resultText == "Ok!"; }));
             }},
            {"after a time-out",
             [this, first, second] {
                 // The shortened wait stays with this exchange, so callers make a new one before
                 // each case.
                 exchange->SetAnswerTimeoutMs(ShortTimeoutMs);
                 Load(Join({first, second}));
                 ASSERT_EQ(device.Take(first.size()), first);
                 ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }));
             }},
            {"after an error code",
             [this, first, second] {
                 Load(Join({first, second}));
                 ASSERT_EQ(device.Take(first.size()), first);
                 device.Answer({0x44});
                 ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }));
             }},
            {"after a stream cut inside a packet",
             [this, first, second] {
                 // Five bytes are the two length bytes and three of the 18 body bytes, so the
                 // second packet's length can be read but its body cannot.
                 Load(Join({first, Prefix(second, 5)}));
                 ASSERT_EQ(device.Take(first.size()), first);
                 device.Answer({Ack});
                 // This end shows no message and does not change the panel, so the cursor's return
                 // to default is what the wait can look for.
                 ASSERT_TRUE(PumpUntil([&] { return forms::CurrentCursor() == forms::crDefault; }));
             }},
        };
    }

    struct TEnd {
        forms::TCursor Cursor;
        bool Hooked;
        std::string Panel;
        Messages Shown;
    };

    // Compares the whole list of messages, so a loop has to clear the recorder between cases. It
    // also requires an open port, which rules it out for tests that close the port themselves.
    void ExpectEnd(const TEnd& end)
    {
        EXPECT_EQ(forms::CurrentCursor(), end.Cursor);
        EXPECT_FALSE(timer.Enabled());
        EXPECT_EQ(Hooked(), end.Hooked);
        EXPECT_EQ(resultText, end.Panel);
        EXPECT_EQ(dialogs.Messages, end.Shown);
        EXPECT_TRUE(port.Open()) << "a load never closes the port";
    }

    // Declared first, so the port map is in place before the port opens and the port is destroyed
    // before its far end goes away.
    TFakeDevice device{DeviceCom};
    TDialogRecorder dialogs;
    TComPort port{nullptr, QStringLiteral("ComPort1")};
    TTimer timer;
    std::shared_ptr<TMemoryStream> stream;
    std::string resultText = "<untouched>";
    int portStatusShown = 0;
    // Declared last, so it is destroyed before the members that its callbacks write to.
    std::unique_ptr<TLoaderExchange> exchange;
};

TEST_F(ExchangeTest, SendsPacketByPacketCountingBytesUntilOk)
{
    // On the line these are 20 and 36 bytes, as the two length bytes are sent and counted too. The
    // panel therefore goes from 20 to 56.
    const Bytes first = Packet(18, 0xA1), second = Packet(34, 0xB2);
    Load(Join({first, second}));
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(portStatusShown, 1);
    EXPECT_EQ(device.Take(first.size()), first);
    EXPECT_EQ(resultText, "20");
    EXPECT_EQ(forms::CurrentCursor(), forms::crHourGlass);
    EXPECT_TRUE(timer.Enabled());
    // 20 bytes of 10 bits at 9600 baud take 20.8 ms on the wire.
    EXPECT_EQ(timer.Interval(), 100000 + 21) << "OstremA waits 100 s for an answer";

    device.Answer({Ack});
    EXPECT_EQ(device.Take(second.size()), second);
    EXPECT_EQ(resultText, "56");
    // The buffer holds the last packet with its length bytes, not the stream so far.
    EXPECT_EQ(exchange->SendBuffer(), second);

    // The load ends when the last packet is acknowledged, not when it is sent: until this answer
    // the panel still shows 56.
    device.Answer({Ack});
    ASSERT_TRUE(PumpUntil([&] { return resultText == "Ok!"; }));
    ExpectEnd({forms::crDefault, true, "Ok!", {}});
    EXPECT_EQ(exchange->BytesSent(), 56);
    EXPECT_EQ(stream->Position(), stream->Size());
}

TEST_F(ExchangeTest, AnOpenPortIsUsedAsItIsAndANewLoadStartsFromTheFirstPacket)
{
    const Bytes first = Packet(18, 0x11), second = Packet(18, 0x22);
    Load(Join({first, second}));
    ASSERT_EQ(device.Take(first.size()), first);
    device.Answer({Ack});
    ASSERT_EQ(device.Take(second.size()), second);
    device.Answer({Ack});
    ASSERT_TRUE(PumpUntil([&] { return resultText == "Ok!"; }));

    // The same exchange runs again without a Make, so its own counters are tested: the panel must
    // return to 20, not go on from 40 to 60.
    Load(Join({first, second}));
    EXPECT_EQ(portStatusShown, 1) << "an open port is not reopened";
    EXPECT_EQ(device.Take(first.size()), first);
    EXPECT_EQ(resultText, "20");
}

TEST_F(ExchangeTest, AnyByteButTheFourCodesAcknowledges)
{
    // 0x21, 0x34 and 0x56 lie right beside the error codes 0x22, 0x33 and 0x55, and 0x00 and 0xFF
    // are the ends of the byte range, so a comparison by range instead of by value would fail
    // here.
    for (uint8_t answer : {0x00, 0x06, 0x21, 0x34, 0x56, 0xFF}) {
        SCOPED_TRACE(int(answer));
        const Bytes first = Packet(18, 0x01), second = Packet(18, 0x02);
        Load(Join({first, second}));
        ASSERT_EQ(device.Take(first.size()), first);
        device.Answer({answer});
        EXPECT_EQ(device.Take(second.size()), second);
        device.Answer({answer});
        ASSERT_TRUE(PumpUntil([&] { return resultText == "Ok!"; }));
    }
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(ExchangeTest, ErrorCodesStopTheLoadWithTheirTextInEachVariantsBox)
{
    struct TVariantCase {
        const char* Name;
        const TExchangeVariant& Variant;
        Kind Box;
        // What the handler and the cursor are while the box is open.
        bool HookedDuringBox;
        forms::TCursor CursorDuringBox;
    };
    // The variants differ in order. OstremA shows its box first and cleans up afterwards, so the
    // handler and the hourglass are still there while it is open; OstremB unhooks and restores the
    // cursor before its box. Once the box is closed both leave the same state.
    const TVariantCase variants[] = {
        {"OstremA", OstremAExchange, Kind::Plain, true, forms::crHourGlass},
        {"OstremB", OstremBExchange, Kind::Error, false, forms::crDefault},
    };
    const std::pair<uint8_t, std::string> codes[] = {{0x22, "Sended packet CRC error!"},
                                                     {0x33, "Sended packet formating error!"},
                                                     {0x44, "FLASH programing error!"},
                                                     {0x55, "Invalid FLASH area!"}};
    for (const TVariantCase& v : variants) {
        Make(v.Variant);
        for (const auto& [code, text] : codes) {
            SCOPED_TRACE(std::string(v.Name) + " " + text);
            dialogs.Messages.clear();
            // Starts as the opposite of what is expected, so a callback that did not run would
            // fail the check below.
            bool hookedDuringBox = !v.HookedDuringBox;
            forms::TCursor cursorDuringBox = forms::crDefault;
            dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) {
                hookedDuringBox = Hooked();
                cursorDuringBox = forms::CurrentCursor();
            };
            const Bytes first = Packet(18, 0x01);
            Load(Join({first, Packet(18, 0x02)}));
            ASSERT_EQ(device.Take(first.size()), first);
            device.Answer({code});
            ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }));
            ExpectEnd({forms::crDefault, false, "", {{v.Box, text, {}}}});
            EXPECT_EQ(hookedDuringBox, v.HookedDuringBox);
            EXPECT_EQ(cursorDuringBox, v.CursorDuringBox);
            EXPECT_TRUE(device.TakeAfter(30).empty()) << "nothing is sent after an error code";
        }
    }
    // The callback refers to locals of the loop that are gone by now, while the recorder lives on
    // in the fixture.
    dialogs.OnMessage = nullptr;
}

TEST_F(ExchangeTest, OneEventSendsOnePacketAndStopsAtTheFirstErrorCode)
{
    struct TCase {
        Bytes Answer;
        size_t PacketsAfter; // packets sent in answer, besides the first
        std::string Shown;   // "" when no box
        int32_t LeftUnread;
    };
    // The bytes of one answer arrive together and are judged in one event. Two acknowledgements
    // still release one packet, and an error code after an acknowledgement prevents the send.
    // Reading stops at the first error code, so {0x44, 0x22, Ack} shows the text for 0x44 and
    // leaves two bytes unread.
    const TCase cases[] = {
        {{Ack, Ack}, 1, "", 0},
        {{0x00, 0xFF, Ack}, 1, "", 0},
        {{Ack, 0x33}, 0, "Sended packet formating error!", 0},
        {{0x33, Ack}, 0, "Sended packet formating error!", 1},
        {{0x44, 0x22, Ack}, 0, "FLASH programing error!", 2},
    };
    const Bytes packets[] = {Packet(18, 1), Packet(18, 2), Packet(18, 3)};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Answer));
        dialogs.Messages.clear();
        // A case may leave bytes unread, and they are removed so that the count at the end belongs
        // to this case alone. The port is still closed before the first load, hence the check for
        // an open one.
        while (port.Open() && port.InputCount() > 0)
            port.ReadPortChar();
        Load(Join({packets[0], packets[1], packets[2]}));
        ASSERT_EQ(device.Take(packets[0].size()), packets[0]);
        device.Answer(c.Answer);
        const Bytes expected = c.PacketsAfter ? packets[1] : Bytes{};
        // Asking for one byte more than expected makes Take wait out its 150 ms, so a surplus
        // packet would be returned as well and fail the comparison.
        EXPECT_EQ(device.Take(expected.size() + 1, 150), expected);
        if (c.Shown.empty()) {
            EXPECT_TRUE(dialogs.Messages.empty());
            // Two packets of 20 bytes have gone out and the load still waits for an answer. The
            // next case starts its load over this running one.
            EXPECT_EQ(resultText, "40");
        } else {
            ExpectEnd({forms::crDefault, false, "", {{Kind::Plain, c.Shown, {}}}});
        }
        EXPECT_EQ(port.InputCount(), c.LeftUnread);
    }
}

TEST_F(ExchangeTest, NoAnswerInTimeEndsTheLoadAfterUnhooking)
{
    struct TCase {
        const char* Name;
        const TExchangeVariant& Variant;
        int ProductTimeoutMs;
        std::string Panel;
    };
    // After a time-out OstremA replaces the count by an error text, while OstremB leaves it: 20
    // bytes and 36 bytes sent give 56.
    const TCase cases[] = {
        {"OstremA", OstremAExchange, 100000, "Error!"},
        {"OstremB", OstremBExchange, 1000, "56"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(c.Variant);
        // The variant's own wait is checked here, before a shorter one takes its place for the
        // test.
        EXPECT_EQ(exchange->Variant().AnswerTimeoutMs, c.ProductTimeoutMs);
        // Long beside the pause below, so that a busy machine cannot let the first wait run out.
        constexpr int TimeoutMs = 1000, PauseMs = 400;
        exchange->SetAnswerTimeoutMs(TimeoutMs);
        dialogs.Messages.clear();
        bool hookedDuringBox = true;
        dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) { hookedDuringBox = Hooked(); };

        const Bytes first = Packet(18, 1), second = Packet(34, 2);
        Load(Join({first, second, Packet(18, 3)}));
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        ASSERT_EQ(device.Take(first.size()), first);
        PumpFor(PauseMs);
        ASSERT_TRUE(dialogs.Messages.empty());
        // Taken before the answer is written, so the measured time can come out longer than the
        // second wait but not shorter.
        const qint64 answeredAt = sinceFirst.elapsed();
        device.Answer({Ack});
        ASSERT_EQ(device.Take(second.size()), second);

        // The limit is ten times the wait, so a slow machine fails on a missing message and not on
        // a late one.
        ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }, 10 * TimeoutMs));
        // Each packet gets a fresh wait of its own: the time-out counts from the second packet,
        // which went out after the answer; a wait kept from the first would end at most
        // TimeoutMs - PauseMs after it. Lower bounds only, which a slow machine cannot break
        // (a coarse timer may fire up to 5 % early).
        EXPECT_GE(sinceFirst.elapsed() - answeredAt, TimeoutMs * 9 / 10);
        ExpectEnd({forms::crDefault, false, c.Panel, {{Kind::Error, "Device not responce!", {}}}});
        EXPECT_FALSE(hookedDuringBox);

        // A late answer is not judged: nothing more goes out.
        device.Answer({Ack});
        EXPECT_TRUE(device.TakeAfter(50).empty());
        EXPECT_EQ(dialogs.Messages.size(), 1u);
        // With the handler unhooked nothing has read the late answer, so it is removed before the
        // next case.
        while (port.InputCount() > 0)
            port.ReadPortChar();
    }
    dialogs.OnMessage = nullptr;
}

TEST_F(ExchangeTest, EmptyAndZeroLengthPackets)
{
    // An empty stream ends inside StartLoad: there is no packet to wait for, so the end state is
    // checked without running the event loop. The port is opened and stays hooked all the same.
    Load({});
    ExpectEnd({forms::crDefault, true, "Ok!", {}});
    EXPECT_EQ(portStatusShown, 1);
    EXPECT_TRUE(device.TakeAfter(30).empty());

    // A length of zero is a packet like any other: its two length bytes go out, count as 2 and
    // need an answer of their own before the next packet brings the panel to 22.
    Load(Join({Packet(0, 0), Packet(18, 7)}));
    EXPECT_EQ(device.Take(2), Packet(0, 0));
    EXPECT_EQ(resultText, "2");
    device.Answer({Ack});
    EXPECT_EQ(device.Take(20), Packet(18, 7));
    EXPECT_EQ(resultText, "22");
}

TEST_F(ExchangeTest, AStreamCutInsideAPacketStopsSilently)
{
    const Bytes whole = Packet(18, 1), next = Packet(34, 2);
    struct TCase {
        const char* Name;
        Bytes Stream;
    };
    // The second packet is 36 bytes long. The cuts leave 1 byte, which is half of the length, then
    // 20 bytes, which hold 18 of the 34 body bytes, and then 35.
    const TCase cases[] = {
        {"after the first length byte", Join({whole, Prefix(next, 1)})},
        {"inside the body", Join({whole, Prefix(next, 20)})},
        {"one byte short of the body", Join({whole, Prefix(next, next.size() - 1)})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Stream);
        ASSERT_EQ(device.Take(whole.size()), whole);
        device.Answer({Ack});
        EXPECT_TRUE(device.TakeAfter(60).empty());
        // The panel stays at the 20 bytes of the whole packet, so nothing of the cut one is
        // counted. Unlike an error code, this end keeps the handler hooked.
        ExpectEnd({forms::crDefault, true, "20", {}});
    }

    // Here the cut comes in the very first packet. No count is written at all, so the earlier
    // panel text must survive.
    resultText = "before";
    Load(Prefix(whole, 1));
    EXPECT_TRUE(device.TakeAfter(30).empty());
    ExpectEnd({forms::crDefault, true, "before", {}});
}

TEST_F(ExchangeTest, ExceptionsWhileSendingAreShownAndLeaveTheDefaultCursor)
{
    // Lengths that one block write cannot take: their bytes are read, nothing of them is sent.
    for (int tooLong : {65534, 65535}) {
        SCOPED_TRACE(tooLong);
        dialogs.Messages.clear();
        const Bytes first = Packet(18, 1);
        // With the two length bytes the middle packet comes to 65536 or 65537 bytes, just above
        // the 65535 that still go out further down.
        Load(Join({first, Packet(tooLong, 2), Packet(18, 3)}));
        ASSERT_EQ(device.Take(first.size()), first);
        device.Answer({Ack});
        ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }));
        ExpectEnd({forms::crDefault, true, "20", {{Kind::Error, "Range check error", {}}}});
        // For a length of 65534 the position is 20 + 2 + 65534 = 65556. The whole packet has been
        // consumed, and the third one has not been touched.
        EXPECT_EQ(stream->Position(), int64_t(first.size()) + 2 + tooLong);
        EXPECT_TRUE(device.TakeAfter(30).empty());
    }

    // The largest packet a block write takes goes out whole.
    dialogs.Messages.clear();
    const Bytes largest = Packet(65533, 4);
    Load(largest);
    // Collecting 65535 bytes gets a longer limit than the default of two seconds.
    EXPECT_EQ(device.Take(largest.size(), 5000), largest);
    EXPECT_EQ(resultText, "65535");

    // A block write that fails.
    dialogs.Messages.clear();
    Load(Join({Packet(18, 1), Packet(18, 2)}));
    ASSERT_EQ(device.Take(20).size(), 20u);
    // The load is waiting for its answer at this point, so closing the port makes the write of the
    // second packet fail.
    port.SetOpen(false);
    // The handler is called by hand, as a closed port has no answer to deliver. The guard turns
    // its exception into a message.
    rtl::RunGuarded([&] { exchange->ComPortTriggerAvail(&port, 0); });
    // These checks are written out because ExpectEnd requires an open port. The panel keeps 20:
    // the failed packet is not counted.
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(Hooked());
    EXPECT_EQ(resultText, "20");
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text, "COM7 is not open");
}

TEST_F(ExchangeTest, BytesWhileNoStreamIsHeldDoNothing)
{
    // Opened and hooked by hand, which gives the state of a port in use before any load has
    // started.
    port.SetOpen(true);
    port.OnTriggerAvail = exchange->TriggerAvailHandler();
    resultText = "kept";
    for (uint8_t answer : {Ack, uint8_t(0x33)}) {
        device.Answer({answer});
        ASSERT_TRUE(PumpUntil([&] { return port.InputCount() > 0; }));
        // From the second round on, the earlier byte may still lie unread and satisfy the wait at
        // once, so this pause gives the new byte time to arrive.
        PumpFor(30);
    }
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_EQ(resultText, "kept");
    EXPECT_TRUE(Hooked());
    EXPECT_TRUE(device.TakeAfter(20).empty());
}

TEST_F(ExchangeTest, APortThatFailsDuringALoadEndsItAtOnce)
{
    struct TCase {
        const char* Name;
        const TExchangeVariant& Variant;
        std::string Panel;
    };
    const TCase cases[] = {{"OstremA", OstremAExchange, "Error!"}, {"OstremB", OstremBExchange, "20"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs a device, port and exchange of its own, because a device that has
        // vanished cannot come back. The new map points COM7 at this device in place of the
        // fixture's.
        TFakeDevice vanishing(DeviceCom);
        TComPort failing(nullptr, QStringLiteral("ComPort1"));
        failing.SetComNumber(DeviceCom);
        TLoaderExchange load(c.Variant,
                             {failing, timer, [this](const std::string& text) { resultText = text; }, [] {}});
        dialogs.Messages.clear();
        // The fixture's Load is not used here, since it would start the fixture's own exchange on
        // the fixture's port.
        stream = std::make_shared<TMemoryStream>();
        stream->Write(Join({Packet(18, 1), Packet(18, 2)}));
        rtl::RunGuarded([&] { load.StartLoad(stream); });
        ASSERT_EQ(vanishing.Take(20).size(), 20u);

        vanishing.Vanish();
        // OstremA would wait 100 s, so a message within one second must come from the failed port.
        // OstremB waits about that long itself, and there the message text tells the two ends
        // apart.
        ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }, 1000)) << "waited for the time-out";
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        EXPECT_FALSE(timer.Enabled());
        EXPECT_FALSE(bool(failing.OnTriggerAvail));
        EXPECT_EQ(resultText, c.Panel);
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
        EXPECT_EQ(dialogs.Messages[0].Text,
                  "COM7 (" + vanishing.SlavePath() +
                      "): the device or its adapter was disconnected, or the far end "
                      "closed the line (Input/output error)");
    }
}

// The time is bytes × bits per byte × 1000 / baud, rounded up. For 100 bytes with 7 data bits,
// even parity and two stop bits a byte takes 1 + 7 + 1 + 2 = 11 bits, so 1100 bits at 1100 baud
// last 1000 ms.
TEST(WireTime, EachByteIsAStartBitItsDataBitsParityAndStopBits)
{
    // bytes, baud, data bits, parity, stop bits in halves, milliseconds rounded up
    const struct {
        int64_t Bytes;
        int32_t Baud;
        int DataBits;
        TParity Parity;
        // Counted in halves so that one and a half stop bits stay a whole number: 2 is one stop
        // bit, 3 is one and a half, 4 is two.
        int StopHalfBits;
        int64_t Ms;
    } cases[] = {
        {0, 9600, 8, pNone, 2, 0},         {1, 9600, 8, pNone, 2, 2},  // 1.04 ms
        {960, 9600, 8, pNone, 2, 1000},                                // exactly, not rounded up
        {2048, 9600, 8, pNone, 2, 2134},                               // a 2 KiB page: 2133.3 ms
        {20, 57600, 8, pNone, 2, 4},                                   // 3.47 ms
        {100, 1100, 7, pEven, 4, 1000},                                // 11 bits a byte
        {100, 1100, 7, pMark, 4, 1000},                                // mark and space parity are one bit too
        {100, 1000, 8, pSpace, 2, 1100},   {8, 60, 5, pNone, 3, 1000}, // 1.5 stop bits: 7.5 bits a byte
        {65535, 300, 8, pOdd, 4, 2621400},                             // the largest packet at the slowest listed speed
        {10, 0, 8, pNone, 2, 0},                                       // no speed, no time
    };
    for (const auto& c : cases)
        EXPECT_EQ(WireTimeMs(c.Bytes, c.Baud, c.DataBits, c.Parity, c.StopHalfBits), c.Ms)
            << c.Bytes << " bytes at " << c.Baud << " " << c.DataBits << int(c.Parity) << c.StopHalfBits;

    // The overload that takes a port reads the settings from it, and the port need not be open.
    // SetStopBits takes whole bits where the table above uses halves, so 2 here again makes 11
    // bits a byte.
    TComPort line(nullptr, QStringLiteral("ComPort2"));
    line.SetBaud(1100);
    line.SetDataBits(7);
    line.SetParity(pOdd);
    line.SetStopBits(2);
    EXPECT_EQ(WireTimeMs(100, line), 1000);
}

TEST_F(ExchangeTest, TheAnswerTimeCountsFromThePacketsLastByte)
{
    // 20 bytes of 10 bits at 600 baud take 333.3 ms on the wire.
    port.SetBaud(600);
    const Bytes first = Packet(18, 1), second = Packet(18, 2);
    for (const TExchangeVariant* variant : {&OstremAExchange, &OstremBExchange}) {
        SCOPED_TRACE(variant->AnswerTimeoutMs);
        Make(*variant);
        Load(Join({first, second}));
        // The wire time is added to the variant's wait, giving 100334 ms for OstremA and 1334 ms
        // for OstremB.
        EXPECT_EQ(timer.Interval(), variant->AnswerTimeoutMs + 334);
        ASSERT_EQ(device.Take(first.size()), first);
    }

    // A device that answers later than the wait alone, but within it once the packet has left.
    exchange->SetAnswerTimeoutMs(ShortTimeoutMs);
    Load(Join({first, second}));
    EXPECT_EQ(timer.Interval(), ShortTimeoutMs + 334);
    ASSERT_EQ(device.Take(first.size()), first);
    // This pause is 300 + 167 = 467 ms: past the bare wait of 300 ms, but before the 634 ms at
    // which the timer would fire.
    PumpFor(ShortTimeoutMs + 334 / 2);
    EXPECT_TRUE(dialogs.Messages.empty());
    device.Answer({Ack});
    EXPECT_EQ(device.Take(second.size()), second);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(ExchangeTest, AnswersThatBelongToNoRunningLoadDoNothing)
{
    for (const TEndedLoad& c : EndedLoads()) {
        SCOPED_TRACE(c.Name);
        // A new exchange also undoes the short time-out that one of the cases sets.
        Make(OstremAExchange);
        c.Run();
        // Hooked as the load left it, or again as the test terminal does on closing.
        port.OnTriggerAvail = exchange->TriggerAvailHandler();
        dialogs.Messages.clear();
        resultText = "kept";
        // One byte that would acknowledge a packet and one error code: a handler that still judged
        // answers would send a packet or show a box.
        for (uint8_t answer : {Ack, uint8_t(0x22)}) {
            device.Answer({answer});
            ASSERT_TRUE(PumpUntil([&] { return port.InputCount() > 0; }));
            PumpFor(30);
        }
        EXPECT_TRUE(device.TakeAfter(30).empty()) << "nothing more of the stream goes out";
        EXPECT_EQ(dialogs.Messages, Messages{});
        EXPECT_EQ(resultText, "kept");
        EXPECT_FALSE(timer.Enabled());
    }
}

// The window reuses a stream's room for its next build only when no load holds the stream,
// so a load that has ended must let go of it; one that runs must not.
TEST_F(ExchangeTest, AnEndedLoadLetsGoOfItsStream)
{
    const Bytes first = Packet(18, 1), second = Packet(18, 2);
    std::vector<TEndedLoad> cases = EndedLoads();
    cases.push_back({"stopped for another port user", [this, first, second] {
                         Load(Join({first, second}));
                         ASSERT_EQ(device.Take(first.size()), first);
                         // The two holders are the fixture and the exchange. This is checked
                         // before the stop, since otherwise an exchange that took no hold at all
                         // would pass the test.
                         EXPECT_EQ(stream.use_count(), 2) << "a running load holds its stream";
                         exchange->StopForPortUser("the test terminal");
                     }});
    for (const TEndedLoad& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(OstremAExchange);
        dialogs.Messages.clear();
        c.Run();
        EXPECT_EQ(stream.use_count(), 1);
    }
}

TEST_F(ExchangeTest, AnswersWhileAnErrorCodesBoxIsOpenSendNothing)
{
    // OstremA keeps its handler hooked while the box runs its own event loop.
    const Bytes first = Packet(18, 1);
    Load(Join({first, Packet(18, 2), Packet(18, 3)}));
    ASSERT_EQ(device.Take(first.size()), first);
    // The answer is sent and pumped from within the message callback, so the handler can be
    // entered again while its first call still waits for the box to close.
    dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) {
        device.Answer({Ack});
        PumpUntil([&] { return port.InputCount() > 0; });
        PumpFor(30);
    };
    device.Answer({0x33});
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }));
    dialogs.OnMessage = nullptr;
    EXPECT_TRUE(device.TakeAfter(30).empty());
    ExpectEnd({forms::crDefault, false, "", {{Kind::Plain, "Sended packet formating error!", {}}}});
}

TEST_F(ExchangeTest, ANewLoadJudgesOnlyAnswersToItsOwnPackets)
{
    const Bytes a1 = Packet(18, 0xA1), a2 = Packet(18, 0xA2), b1 = Packet(34, 0xB1), b2 = Packet(34, 0xB2);
    // Opened before the first load opens the port.
    const testsupport::TSystemInputQueue portInput(device.SlavePath());
    ASSERT_TRUE(portInput.Ready());
    struct TCase {
        const char* Name;
        // Leaves bytes at the port that answer none of the next load's packets.
        std::function<void()> Leave;
    };
    // The leftovers lie in two places. In the first case the byte is still in the system's buffer;
    // in the second the handler stopped at 0x33 and left 0x22 in the port's own input. A new load
    // has to discard both.
    const TCase cases[] = {
        {"the earlier load still waits and its answer has come",
         [&] {
             Load(Join({a1, a2}));
             ASSERT_EQ(device.Take(a1.size()), a1);
             device.Answer({Ack});
             // At the port's system buffer, with no turn of the event loop to hand it over.
             ASSERT_TRUE(portInput.WaitForCount(1));
         }},
        {"an error code left bytes unread",
         [&] {
             Load(Join({a1, a2}));
             ASSERT_EQ(device.Take(a1.size()), a1);
             device.Answer({0x33, 0x22});
             ASSERT_TRUE(PumpUntil([&] { return !dialogs.Messages.empty(); }));
             ASSERT_EQ(port.InputCount(), 1);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Leave();
        dialogs.Messages.clear();
        Load(Join({b1, b2}));
        EXPECT_EQ(device.Take(b1.size()), b1);
        // If the old byte counted as an answer, b2 would go out during this pause. The 36 on the
        // panel belongs to b1 alone, as the earlier load's packets were 20 bytes each.
        EXPECT_TRUE(device.TakeAfter(60).empty()) << "the earlier answer was taken for the new packet's";
        EXPECT_EQ(resultText, "36");
        EXPECT_TRUE(timer.Enabled());
        device.Answer({Ack});
        EXPECT_EQ(device.Take(b2.size()), b2);
        device.Answer({Ack});
        ASSERT_TRUE(PumpUntil([&] { return resultText == "Ok!"; }));
        EXPECT_EQ(dialogs.Messages, Messages{});
    }
}

TEST_F(ExchangeTest, AnotherPortUserStopsALoadThatWaitsWithOneMessageAndTheCountKept)
{
    const Bytes first = Packet(18, 1), second = Packet(34, 2), third = Packet(18, 3);
    struct TCase {
        const char* Name;
        const TExchangeVariant& Variant;
        // The first packet acknowledged before the stop.
        bool FirstAnswered;
        std::string Count;
    };
    const TCase cases[] = {
        {"OstremA, waiting for the first answer", OstremAExchange, false, "20"},
        {"OstremB, waiting for the second answer", OstremBExchange, true, "56"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(c.Variant);
        dialogs.Messages.clear();
        Load(Join({first, second, third}));
        ASSERT_EQ(device.Take(first.size()), first);
        if (c.FirstAnswered) {
            device.Answer({Ack});
            ASSERT_EQ(device.Take(second.size()), second);
        }
        // The load stops within this call, so the end state is checked without running the event
        // loop.
        exchange->StopForPortUser("the test terminal");
        const Messages stopped = {{Kind::Plain,
                                   "Loading stopped at " + c.Count +
                                       " bytes sent: the test terminal takes over the port. Load again to send "
                                       "the whole stream.",
                                   {}}};
        ExpectEnd({forms::crDefault, false, c.Count, stopped});

        // The answer that comes after the stop is not judged, also with the handler hooked
        // again as the terminal does on closing.
        port.OnTriggerAvail = exchange->TriggerAvailHandler();
        device.Answer({Ack});
        // The handler leaves the late byte unread. The load started below must drop it, or it
        // would pass for the answer to that load's first packet.
        ASSERT_TRUE(PumpUntil([&] { return port.InputCount() > 0; }));
        EXPECT_TRUE(device.TakeAfter(30).empty()) << "nothing more of the stopped stream goes out";
        EXPECT_EQ(dialogs.Messages, stopped);

        // A new load starts from its first packet and runs to its end.
        Load(first);
        EXPECT_EQ(device.Take(first.size()), first);
        device.Answer({Ack});
        ASSERT_TRUE(PumpUntil([&] { return resultText == "Ok!"; }));
        EXPECT_EQ(dialogs.Messages, stopped);
    }
}

TEST_F(ExchangeTest, AnotherPortUserLeavesALoadThatIsNotRunningAlone)
{
    std::vector<TEndedLoad> cases = EndedLoads();
    // Put first so that it runs while the port has not been opened or hooked by any load.
    cases.insert(cases.begin(), {"no load yet", [] {}});
    for (const TEndedLoad& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(OstremAExchange);
        c.Run();
        dialogs.Messages.clear();
        resultText = "kept";
        // The handler is hooked after an "Ok!" or a cut stream and unhooked after a time-out or an
        // error code, so the state is compared with what it was before the call.
        const bool hooked = Hooked();
        exchange->StopForPortUser("the port settings dialog");
        EXPECT_EQ(dialogs.Messages, Messages{});
        EXPECT_EQ(resultText, "kept");
        EXPECT_EQ(Hooked(), hooked);
        EXPECT_FALSE(timer.Enabled());
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the application object is created, so it has to be set first. The
    // offscreen platform lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before the tests and kept until they are done, because their timers and waits depend
    // on its event loop.
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
