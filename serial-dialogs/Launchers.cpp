#include "serial-dialogs/Launchers.h"

#include <QWidget>

#include <memory>

#include "comm/ComPort.h"
#include "serial-dialogs/ComPortSettings.h"
#include "serial-dialogs/Terminal.h"

void RunComPortSettings(QWidget* mainWindow, TComPort& port, const std::function<void()>& showPortStatus)
{
    try {
        auto dialog = std::make_unique<TfrmComPortSettings>(mainWindow);
        dialog->AttachPort(&port);
        // OK, Cancel and Escape end it alike.
        dialog->exec();
    } catch (...) {
        showPortStatus();
        throw;
    }
    showPortStatus();
}

void RunTestTerminal(QWidget* mainWindow, TComPort& port, const QString& portDescription,
                     const std::function<void()>& attachTriggerAvail)
{
    const auto restoreMainWindow = [&] {
        mainWindow->setVisible(true);
        attachTriggerAvail();
    };
    try {
        mainWindow->setVisible(false);
        auto terminal = std::make_unique<TfrmTestTerminal>(mainWindow);
        // The lamp controller has hooked the port by now; the main window's handler must
        // not see the terminal's traffic.
        port.OnTriggerAvail = nullptr;
        terminal->StatusBar->SetPanelText(0, portDescription);
        terminal->exec();
    } catch (...) {
        restoreMainWindow();
        throw;
    }
    restoreMainWindow();
}
