#pragma once
// A pseudo-terminal standing in for a device (a TComPort opens the slave through a COM number
// mapped to it, the test reads and writes the master), and waiting with the event loop running.

#include <functional>

#include "EventPump.h"
#include "PtyLink.h"

using testsupport::TPtyLink;

// How long the tests wait for what the port sends to reach the master.
constexpr int PortReplyTimeoutMs = 2000;

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 2000)
{
    return testsupport::PumpEventsUntil(condition, timeoutMs, 2);
}
