#pragma once
// Pieces that both loaders' main windows build the same way: the window font, labels and
// check boxes, BitBtn1's glyph, the default button's Enter, the hourglass of a build, the
// serial port with its form values, the status bar, the menu, the settings file and the
// exchange on the window's components.

#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

#include "loader-common/exchange/LoaderExchange.h"

class QAction;
class QCheckBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QMenuBar;
class QObject;
class QPushButton;
class QWidget;
class TComPort;
class TFormStorage;
class TStatusBar;
class TTimer;

// The window's font: the 8-point size of the form, in a face with Cyrillic glyphs.
QFont LoaderWindowFont();

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption, bool checked);
QLabel* NewLabel(QWidget* parent, const char* name, const char* caption);

// BitBtn1's own glyph: an arrow into a chip.
QIcon LoadGlyph();

// Return or the keypad's Enter, without other modifiers, clicks the enabled default button;
// true when it did (the event is taken).
bool ClickDefaultButton(QKeyEvent* event, QPushButton* defaultButton);

// The screen cursor shows the hourglass while a stream is built, whatever the outcome.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The row of bbStart (actGenerateStream, the kind bkYes), BitBtn1 (actLoadToDevice, the
// window's default button) and BitBtn2 ("&Выход", kind bkClose, at the right edge), in a
// layout on parent; the window connects BitBtn2.
QHBoxLayout* NewLoaderButtons(QWidget* parent, QAction* actGenerateStream, QAction* actLoadToDevice,
                              QPushButton*& bbStart, int bbStartWidth, QPushButton*& BitBtn1, int BitBtn1Width,
                              QPushButton*& BitBtn2);

// ComPort1 with the form's values: 57600 baud, no auto-open, COMPORT.TRC and COMPORT.LOG.
TComPort* NewLoaderComPort(QObject* owner);

// StatusBar: panel 0 (300) the port description, panel 1 (50) the byte count and result.
TStatusBar* NewLoaderStatusBar(QMainWindow* window);

// MainMenu1 with its two items, actSetComPortOpt1 and actTestTerminal1, bound to the actions.
QMenuBar* NewLoaderMenu(QMainWindow* window, QAction* actSetComPortOpt, QAction* actTestTerminal,
                        QAction*& actSetComPortOpt1, QAction*& actTestTerminal1);

// Points the form storage at the settings file beside the program; COM numbers may be
// pointed at devices in its [ComPorts] section.
void UseMainSettingsFile(TFormStorage& storage, const QString& programPath);

// The test terminal over the main window, which hides meanwhile. A load waiting for the
// device's answer is stopped first, with its message: the terminal takes the port's data.
// Shown again, the window keeps what the user set before: its form storage would otherwise
// put the settings file's older values (file names, check boxes, the port's line settings) in
// their place unseen, and the next load would program the device with them. Then
// attachTriggerAvail hooks the window's answer handler again, also when the terminal fails.
void RunMainWindowTerminal(QMainWindow* window, TFormStorage& storage, TComPort& port, TLoaderExchange& exchange,
                           const QString& portDescription, const std::function<void()>& attachTriggerAvail);

// The port settings dialog on the window's port. A load waiting for the device's answer is
// stopped first, with its message: "Apply" closes and reopens the port, which loses the answer.
void RunMainWindowPortSettings(QMainWindow* window, TComPort& port, TLoaderExchange& exchange,
                               const std::function<void()>& showPortStatus);

// Panel 0 := the port's description.
void ShowPortDescription(TStatusBar& statusBar, const TComPort& port);

// The exchange on the window's port and timer; the byte count and result go to panel 1.
std::unique_ptr<TLoaderExchange> NewLoaderExchange(const TExchangeVariant& variant, TComPort& port,
                                                   TTimer& answerTimer, TStatusBar& statusBar,
                                                   std::function<void()> showPortStatus);
