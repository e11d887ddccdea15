/*
 * Two polling loops that keep the Qt event loop turning, and a timer wait built on the second one;
 * the condition is tested before the first pause, so one that already holds returns true at once.
 */
#include "EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace testsupport {

bool PumpEventsUntil(const std::function<bool()>& condition, int timeoutMs, int pauseMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    return true;
}

bool QWaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QTest::qWait(stepMs);
    // Asked once more, because the loop may also end on time just after the condition came true in
    // the last step.
    return condition();
}

bool WaitPastATimerOf(int intervalMs)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start(intervalMs);
    return QWaitUntil([&fired] { return fired; }, intervalMs + 10000, 5);
}

} // namespace testsupport
