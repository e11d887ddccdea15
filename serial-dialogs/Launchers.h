#pragma once
// Opening the two serial-link dialogs from either program's main window.

#include <QString>

#include <functional>

class QWidget;
class TComPort;

// The settings dialog, owned by the main window, on its port; shown modally and freed.
// showPortStatus runs last in every case, also when an exception leaves.
void RunComPortSettings(QWidget* mainWindow, TComPort& port, const std::function<void()>& showPortStatus);

// The test terminal, with the main window hidden and the port's OnTriggerAvail cleared
// meanwhile; its status bar shows portDescription. Whatever happens, the main window is
// shown again and then attachTriggerAvail runs.
void RunTestTerminal(QWidget* mainWindow, TComPort& port, const QString& portDescription,
                     const std::function<void()>& attachTriggerAvail);
