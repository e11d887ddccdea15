#pragma once
// Waiting for a condition while the event loop runs, in the two ways the tests wait.

#include <functional>

namespace testsupport {

// Processes events, then sleeps pauseMs, until the condition holds or timeoutMs has passed;
// returns whether it held.
bool PumpEventsUntil(const std::function<bool()>& condition, int timeoutMs, int pauseMs);

// Waits in steps of QTest::qWait(stepMs), which also carries out deferred deletions, until the
// condition holds or timeoutMs has passed; returns the condition as it stands at the end.
bool QWaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs);

// Waits until a precise timer of intervalMs, started now, has fired: by then every precise
// timer of that interval or less that was already running has fired too. A test that shows
// that nothing happens within a time waits for this event, not for a sleep. False when it did
// not fire within a generous limit.
bool WaitPastATimerOf(int intervalMs);

} // namespace testsupport
