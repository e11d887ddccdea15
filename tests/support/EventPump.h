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

} // namespace testsupport
