#pragma once
// For the load tests of both windows: the two windows that take the main window's port from
// its menu, opened while a load waits for the device's answer.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "serial-dialogs/ComPortSettings.h"
#include "serial-dialogs/Terminal.h"

class TModalDriver {
public:
    // Every 10 ms while a modal window is up, step runs on it; once it returns true the window
    // is closed. A window still up after timeoutMs is closed anyway, so that a failing test
    // cannot hang, and TimedOut() says so.
    explicit TModalDriver(std::function<bool(QWidget* modal)> step, int timeoutMs = 10000)
        : FStep(std::move(step))
        , FTimeoutMs(timeoutMs)
    {
        FClock.start();
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
        FPoll.start(10);
    }

    bool TimedOut() const { return FTimedOut; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        FTimedOut = FClock.elapsed() > FTimeoutMs;
        if (!FTimedOut && !FStep(modal))
            return;
        FPoll.stop();
        modal->close();
    }

    std::function<bool(QWidget*)> FStep;
    int FTimeoutMs;
    QElapsedTimer FClock;
    QTimer FPoll;
    bool FTimedOut = false;
};

template <class TMainWindow>
struct TPortTaker {
    const char* Name;
    // As the message of a stopped load names it.
    const char* PortUser;
    // Opens the window by its action and closes it once the device's next byte has come in
    // while it was open; false when none came in time.
    std::function<bool(TMainWindow& window)> OpenUntilAnswer;
};

// The test terminal, and the settings dialog with "Apply", which closes and reopens the port.
template <class TMainWindow>
std::vector<TPortTaker<TMainWindow>> PortTakers()
{
    const auto openUntilAnswer = [](TMainWindow& window, QAction* action, const std::function<bool(QWidget*)>& ready) {
        const uint64_t received = window.ComPort1->RxCount();
        TModalDriver driver([&](QWidget* modal) { return ready(modal) && window.ComPort1->RxCount() > received; });
        action->trigger();
        return !driver.TimedOut();
    };
    return {
        {"test terminal", "the test terminal",
         [openUntilAnswer](TMainWindow& window) {
             return openUntilAnswer(window, window.actTestTerminal,
                                    [](QWidget* modal) { return qobject_cast<TfrmTestTerminal*>(modal) != nullptr; });
         }},
        {"port settings with Apply", "the port settings dialog",
         [openUntilAnswer](TMainWindow& window) {
             bool applied = false;
             return openUntilAnswer(window, window.actSetComPortOpt, [&applied](QWidget* modal) {
                 auto* settings = qobject_cast<TfrmComPortSettings*>(modal);
                 if (!settings)
                     return false;
                 if (!applied)
                     settings->btnApply->click();
                 applied = true;
                 return true;
             });
         }},
    };
}
