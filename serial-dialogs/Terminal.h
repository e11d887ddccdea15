#pragma once
// The test terminal: a VT100 terminal on the main window's port ("frmMain.ComPort1"), with
// capture to a file, a font choice and eight line-state lamps. It never opens or closes
// the port.

#include <QDialog>
#include <QString>

#include "comm/terminal/StatusLightController.h"
#include "comm/terminal/TerminalControl.h"
#include "comm/terminal/VT100Emulator.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "forms/StatusBar.h"
#include "forms/StatusLight.h"

class QComboBox;
class QFrame;
class QLabel;
class QTabWidget;
class QToolBar;
class QToolButton;

class TfrmTestTerminal : public QDialog {
    Q_OBJECT
public:
    // Binds the terminal and the lamp controller to the port by name, then runs FormCreate
    // (which raises EPortNotAssigned when no such port exists).
    explicit TfrmTestTerminal(QWidget* owner = nullptr);

    static const char* const PortPath;

    // Components, in declaration order; the object names are the field names.
    TVT100Emulator* VT100Emulator1;
    TStatusLightController* StatusLightController1; // freed by FormClose
    QFrame* Panel1;
    TStatusLight* aslTXD;
    TStatusLight* aslRXD;
    TStatusLight* aslCTS;
    TStatusLight* aslDCD;
    TStatusLight* aslDSR;
    TStatusLight* aslRING;
    TStatusLight* aslERROR;
    TStatusLight* aslBREAK;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    TStatusBar* StatusBar;
    TFormStorage* FormStorage1;
    QTabWidget* PageControl1;
    QWidget* tbsTerminal;
    QToolBar* ToolBar1;
    QToolButton* btnEraseTerminal;
    TTerminalControl* TerminalControl1;
    QFrame* Panel2;
    QLabel* Label9;
    TFilenameEdit* fedCaptureFile;
    QLabel* Label10;
    QComboBox* cbCaptureMode;
    QToolButton* btnTerminalFont;

    // Handlers.
    void FormCreate();
    void FormShow();
    void UpdateCaptureControls();
    void cbCaptureModeChange();
    void fedCaptureFileAfterDialog(QString& name, bool& accepted);
    void btnEraseTerminalClick();
    void btnTerminalFontClick();
    void FormClose();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape is a key like the others: the screen sends it to the port, elsewhere it does
    // nothing (the window has no cancel button to answer it).
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFrame* CreateLampStrip();
    QWidget* CreateTerminalPage();
    void BindToPort();
};
