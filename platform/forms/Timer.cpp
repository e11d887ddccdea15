/*
 * Wraps a QTimer so that the interval and the enabled flag together decide whether it runs; both
 * setters go through Update().
 */
#include "forms/Timer.h"

#include "rtl/Guard.h"

TTimer::TTimer(QObject* owner)
    : QObject(owner)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    Update();
}

void TTimer::SetInterval(int milliseconds)
{
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::Update()
{
    // Stopping first restarts the count, and leaves the timer idle when it is disabled or the
    // interval is not positive.
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}

void TTimer::Tick()
{
    // A copy: the handler may replace or clear OnTimer while it runs.
    std::function<void()> handler = OnTimer;
    if (handler)
        rtl::RunGuarded(handler);
}
