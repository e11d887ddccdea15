#include "forms/Timer.h"

#include "rtl/Guard.h"

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    Update();
}

void TTimer::SetInterval(int milliseconds)
{
    if (milliseconds == FInterval)
        return;
    FInterval = milliseconds;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Update();
}

void TTimer::Update()
{
    FTimer.stop();
    if (FEnabled && FInterval > 0)
        FTimer.start(FInterval);
}

void TTimer::Tick()
{
    // A copy: the handler may replace or clear OnTimer while it runs.
    std::function<void()> handler = OnTimer;
    if (handler)
        rtl::RunGuarded(handler);
}
