/*
 * Checks the status light controller against a port that is missing, closed, or opened on a
 * pseudo-terminal. The fixture puts counting handlers on the port and hands eight lamps to the
 * controller before any test switches monitoring on, so the counts tell which handlers were
 * chained and given back. Tests then either call the port's handlers directly through FireAll, or
 * let the event loop run under WaitFor so that the port's own ticks drive the lamps.
 */
#include "comm/terminal/StatusLightController.h"

#include "TerminalTestSupport.h"
#include "rtl/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(StatusLightController, WithoutAPortMonitoringRaises)
{
    TStatusLightController controller;
    try {
        controller.SetLightsMonitoring(true);
        FAIL() << "no exception";
    } catch (const EPortNotAssigned& e) {
        EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_FALSE(controller.LightsMonitoring());
}

TEST(StatusLightController, ClosedPortIsLeftAlone)
{
    TComPort port;
    int found = 0;
    // One direct call at the end must bring this count to exactly 1, which shows that the port
    // still has this handler.
    port.OnTriggerTimer = [&](TComPort*) { ++found; };
    TStatusLightController controller;
    controller.SetComPort(&port);
    EXPECT_NO_THROW(controller.SetLightsMonitoring(true));
    EXPECT_FALSE(controller.LightsMonitoring());
    port.OnTriggerTimer(&port);
    EXPECT_EQ(found, 1);
}

TEST(StatusLight, ShowsItsColours)
{
    TStatusLight light;
    EXPECT_EQ(light.size(), QSize(17, 17));
    EXPECT_FALSE(light.Lit());
    EXPECT_EQ(light.NotLitColor(), QColor(Qt::gray));
    light.SetLitColor(Qt::red);
    light.SetLit(true);
    EXPECT_EQ(light.CurrentColor(), QColor(Qt::red));
    const QImage image = light.grab().toImage();
    // Pixel (8, 8) is the centre of the 17 by 17 lamp, as its indexes run from 0 to 16, so the
    // check does not depend on how the rim is drawn.
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));
}

class ControllerOnPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ready());
        port.SetComNumber(ComNumber);
        port.SetOpen(true);
        ASSERT_TRUE(port.Open());
        port.OnTriggerAvail = [this](TComPort*, uint16_t) { ++availCalls; };
        port.OnTriggerStatus = [this](TComPort*) { ++statusCalls; };
        port.OnTriggerTimer = [this](TComPort*) { ++timerCalls; };
        TStatusLights& lights = controller->Lights();
        lights.CTSLight = &cts;
        lights.DSRLight = &dsr;
        lights.DCDLight = &dcd;
        lights.RINGLight = &ring;
        lights.TXDLight = &txd;
        lights.RXDLight = &rxd;
        lights.ERRORLight = &error;
        lights.BREAKLight = &brk;
        controller->SetComPort(&port);
        previousHandler =
            rtl::SetMessageHandler([this](rtl::MessageKind, const std::string& text) { messages.push_back(text); });
    }
    // The installed message handler captures the fixture, so it has to go before the fixture does.
    void TearDown() override { rtl::SetMessageHandler(previousHandler); }

    // Calls the port's three handlers as the port would.
    void FireAll()
    {
        if (port.OnTriggerAvail)
            port.OnTriggerAvail(&port, 0);
        if (port.OnTriggerStatus)
            port.OnTriggerStatus(&port);
        if (port.OnTriggerTimer)
            port.OnTriggerTimer(&port);
    }

    static constexpr uint16_t ComNumber = 9;
    TPtyLink pty{ComNumber};
    TComPort port;
    TStatusLight cts, dsr, dcd, ring, txd, rxd, error, brk;
    // Declared after the port and the lamps, so it is destroyed before them and the pointers it
    // was given are still good. Holding it by unique_ptr lets a test free it earlier.
    std::unique_ptr<TStatusLightController> controller = std::make_unique<TStatusLightController>();
    int availCalls = 0, statusCalls = 0, timerCalls = 0;
    std::vector<std::string> messages;
    rtl::MessageHandler previousHandler;
};

TEST_F(ControllerOnPtyTest, ChainsTheHandlersItFoundAndGivesThemBack)
{
    controller->SetLightsMonitoring(true);
    ASSERT_TRUE(controller->LightsMonitoring());
    FireAll();
    EXPECT_EQ(availCalls, 1);
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(timerCalls, 1);
    EXPECT_TRUE(rxd.Lit()) << "data-available lights RXD";

    // What was attached meanwhile does not stay: the found handlers come back.
    port.OnTriggerAvail = nullptr;
    controller->SetLightsMonitoring(false);
    EXPECT_FALSE(rxd.Lit());
    // Each count goes from 1 to 2. For the avail handler this holds although it was cleared just
    // above, so switching off overwrites whatever is attached at that moment.
    FireAll();
    EXPECT_EQ(availCalls, 2);
    EXPECT_EQ(statusCalls, 2);
    EXPECT_EQ(timerCalls, 2);
}

TEST_F(ControllerOnPtyTest, FreeingTheControllerGivesTheHandlersBack)
{
    controller->SetLightsMonitoring(true);
    // Monitoring is still on, so the destructor alone has to give the handlers back. Otherwise
    // FireAll would call into a freed controller.
    controller.reset();
    FireAll();
    EXPECT_EQ(availCalls, 1);
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(timerCalls, 1);
}

TEST_F(ControllerOnPtyTest, EmptyHandlersComeBackEmpty)
{
    port.OnTriggerAvail = nullptr;
    port.OnTriggerStatus = nullptr;
    port.OnTriggerTimer = nullptr;
    controller->SetLightsMonitoring(true);
    // The controller found no handlers, so its own must cope with having nobody to pass the call
    // on to.
    FireAll();
    controller->SetLightsMonitoring(false);
    EXPECT_FALSE(port.OnTriggerAvail);
    EXPECT_FALSE(port.OnTriggerStatus);
    EXPECT_FALSE(port.OnTriggerTimer);
}

TEST_F(ControllerOnPtyTest, TrafficLightsTxdAndRxdForAMoment)
{
    controller->SetLightsMonitoring(true);
    // The port's own ticks drive the lamps from here on.
    port.WritePortBlock("out", 3);
    // The lamp has to be seen lit first. Without this the wait for it to go out would succeed at
    // once and prove nothing.
    EXPECT_TRUE(WaitFor([&] { return txd.Lit(); }));
    EXPECT_TRUE(WaitFor([&] { return !txd.Lit(); })) << "goes out on a quiet tick";

    port.OnTriggerAvail = nullptr; // as the terminal's launcher does
    pty.Send("in");
    EXPECT_TRUE(WaitFor([&] { return rxd.Lit(); }));
    EXPECT_TRUE(WaitFor([&] { return !rxd.Lit(); }));
    EXPECT_GT(timerCalls, 0) << "the found timer handler keeps running";
}

TEST_F(ControllerOnPtyTest, ModemLampsStayOutOnAPtyWithoutAnError)
{
    controller->SetLightsMonitoring(true);
    // Counting from the present value makes sure that at least three more ticks pass before the
    // lamps are judged.
    const int ticks = timerCalls;
    ASSERT_TRUE(WaitFor([&] { return timerCalls >= ticks + 3; }));
    for (TStatusLight* lamp : {&cts, &dsr, &dcd, &ring, &error, &brk})
        EXPECT_FALSE(lamp->Lit());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ControllerOnPtyTest, LampFreedBeforeTheControllerIsNotTouched)
{
    auto lamp = std::make_unique<TStatusLight>();
    controller->Lights().TXDLight = lamp.get();
    controller->SetLightsMonitoring(true);
    // The lamp goes while monitoring is on, and the write that follows is traffic that would light
    // it.
    lamp.reset();
    port.WritePortBlock("x", 1);
    const int ticks = timerCalls;
    EXPECT_TRUE(WaitFor([&] { return timerCalls >= ticks + 2; }));
}

} // namespace
