#pragma once
// A timer component: while enabled, runs OnTimer every Interval ms.

#include <QObject>
#include <QTimer>

#include <functional>

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr);

    // Runs guarded on every tick; none set: the tick does nothing.
    std::function<void()> OnTimer;

    int Interval() const { return FInterval; }
    // While enabled, a new interval starts counting afresh.
    void SetInterval(int milliseconds);
    bool Enabled() const { return FEnabled; }
    // Enabling after disabled starts a fresh full interval.
    void SetEnabled(bool enabled);

    // True while ticks are due (enabled with a non-zero interval).
    bool Running() const { return FTimer.isActive(); }

private:
    void Update();
    void Tick();

    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = true;
};
