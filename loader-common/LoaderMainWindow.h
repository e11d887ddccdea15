#pragma once
// What both loaders' main windows do alike: the components they share, start-up and close,
// the port's description in the status bar, the two dialogs of the menu and the forwarders to
// the exchange with the device. Each program's TfrmMain derives from it and adds its own pages
// and its builds.
//
// Where the two windows differ, at a glance:
// - the data below, OstremAWindow beside OstremBWindow: the captions of the four actions,
//   what FormStorage1 keeps besides the port, the design placement, the widths of bbStart and
//   BitBtn1, and the exchange's variant (LoaderExchange.h);
// - the virtual hooks:
//   | hook                     | run by            | OstremA                        | OstremB            |
//   |--------------------------|-------------------|--------------------------------|--------------------|
//   | MakeImageReader          | DelayedInit       | makes its image reader         | nothing: has none  |
//   | FreeImageReader          | FormClose         | frees it                       | nothing            |
//   | actGenerateStreamExecute | actGenerateStream | builds the shown page's stream | builds its stream  |
//   | actLoadToDeviceExecute   | actLoadToDevice   | builds it or reads the file    | builds it afresh   |
// - each window's own layout, which makes the file controls declared here in its own order,
//   and its own controls beside them.

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "cipher/RijndaelCipher.h"
#include "comm/ComPort.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "loader-common/exchange/LoaderExchange.h"
#include "rtl/Classes.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QVBoxLayout;
class QPushButton;

// The data in which the two main windows differ.
struct TLoaderWindowVariant {
    // The actions' captions: the port settings, the test terminal, the build, the load.
    const char* PortSettingsCaption;
    const char* TerminalCaption;
    const char* GenerateStreamCaption;
    const char* LoadToDeviceCaption;
    // What FormStorage1 keeps after the seven port properties.
    QStringList MoreStoredProps;
    // No position: the system places the window until the settings file has one.
    std::optional<QPoint> DesignPosition;
    QSize DesignSize;
    int bbStartWidth;
    int BitBtn1Width;
    const TExchangeVariant& Exchange;
};

inline const TLoaderWindowVariant OstremAWindow{
    "Установка параметров COM порта",
    "Тестовый терминал",
    "Генерировать поток",
    "Загрузка в устройство",
    {}, // the port alone
    QPoint(431, 262),
    QSize(653, 345),
    225, // bbStart
    153, // BitBtn1
    OstremAExchange,
};

inline const TLoaderWindowVariant OstremBWindow{
    "COM port settings",
    "Terminal",
    "Сгенерировать загрузочный файл",
    "Загрузить в устройство",
    {"cbErase.Checked", "cbLBLEN.Checked", "cbUncrypted.Checked", "fedConfiguration.Text", "fedOutput.Text",
     "fedProgramm.Text"},
    std::nullopt, // placed by the system
    QSize(870, 293),
    240, // bbStart
    190, // BitBtn1
    OstremBExchange,
};

class TLoaderMainWindow : public QMainWindow {
    Q_OBJECT
public:
    ~TLoaderMainWindow() override;

    // Components both windows have; the object names are the field names. This class makes
    // those up to ComPort1; the window's own layout makes the rest, the buttons through
    // CreateButtons.
    TFormStorage* FormStorage1 = nullptr;
    TStatusBar* StatusBar = nullptr;
    std::unique_ptr<TRijndael> AES;
    QObject* ActionList1 = nullptr;
    QAction* actSetComPortOpt = nullptr;
    QAction* actTestTerminal = nullptr;
    QAction* actGenerateStream = nullptr;
    QAction* actLoadToDevice = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* actSetComPortOpt1 = nullptr;
    QAction* actTestTerminal1 = nullptr;
    TTimer* Timer1 = nullptr;
    TComPort* ComPort1 = nullptr;
    QPushButton* bbStart = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    // The panel of the file names and the check boxes of a program stream.
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    TFilenameEdit* fedConfiguration = nullptr;
    QLabel* Label2 = nullptr;
    TFilenameEdit* fedProgramm = nullptr;
    QCheckBox* cbErase = nullptr;
    QCheckBox* cbUncrypted = nullptr;
    QLabel* Label5 = nullptr;
    TFilenameEdit* fedOutput = nullptr;

    // Event handlers.
    void FormCreate();
    void FormStorage1RestorePlacement();
    void FormClose();
    void actSetComPortOptExecute();
    void actTestTerminalExecute();
    virtual void actGenerateStreamExecute() = 0;
    virtual void actLoadToDeviceExecute() = 0;
    // The port's data-available handler while a load runs; the test terminal unhooks it and
    // hooks it again when it closes.
    void ComPortTriggerAvail(TComPort* CP, uint16_t Count);

    // Read-only view for tests.
    const TMemoryStream* Stream() const { return FStream.get(); }
    // Tests shorten the answer time-out through it.
    TLoaderExchange& Exchange() { return *FExchange; }

protected:
    // Names the window frmMain and makes the components up to ComPort1 and the exchange; the
    // settings file lies beside programPath (tests give a path of their own).
    TLoaderMainWindow(const TLoaderWindowVariant& variant, const QString& programPath, QWidget* parent);
    // The end of each window's constructor, once its own controls exist: the design placement,
    // then FormCreate, as a form's OnCreate runs after its components are made.
    void FinishCreate();
    // The central widget, with a column without margins or spacing for the window's controls.
    QVBoxLayout* CreateCentralColumn();
    // The row of bbStart, BitBtn1 (the default button) and BitBtn2 (closes the window), in a
    // layout on parent.
    QHBoxLayout* CreateButtons(QWidget* parent);

    // OstremA's image reader; OstremB has none.
    virtual void MakeImageReader() {}
    virtual void FreeImageReader() {}

    void closeEvent(QCloseEvent* event) override;
    // Enter that no focused button takes starts a load: BitBtn1 is the default button.
    void keyPressEvent(QKeyEvent* event) override;

    void DelayedInit();
    void ShowPortStatus();

    // Loading into the device.
    void SendNextPacket();
    void StartAnswerTimeout();
    void AnswerTimeout();

    // Shared with the exchange while it loads it.
    std::shared_ptr<TMemoryStream> FStream;
    // The packet being sent and the bytes sent in this load live in the exchange.
    std::unique_ptr<TLoaderExchange> FExchange;

private:
    void CreateComponents();
    void ConnectHandlers();

    const TLoaderWindowVariant& FVariant;
    QString FProgramPath;
    bool FFirstShow = false;
};

// The window's controls with their names and captions.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption, bool checked);
QLabel* NewLabel(QWidget* parent, const char* name, const char* caption);

// The screen cursor shows the hourglass while a stream is built, whatever the outcome.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
