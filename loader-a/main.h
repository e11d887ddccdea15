#pragma once
// OstremA's main window: the program-stream and protection-block pages, the serial port
// and the components the loader works with.

#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "cipher/RijndaelCipher.h"
#include "comm/ComPort.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "loader-common/PortDescription.h"
#include "loader-a/core/HEX_loader.h"
#include "loader-a/core/LoaderACore.h"
#include "loader-common/exchange/LoaderErrors.h"
#include "loader-common/exchange/LoaderExchange.h"
#include "rtl/Classes.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTabWidget;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The settings file lies beside programPath (tests give a path of their own).
    explicit TfrmMain(const QString& programPath = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Components, in declaration order; the object names are the field names.
    TFormStorage* FormStorage1;
    TStatusBar* StatusBar;
    std::unique_ptr<TRijndael> AES;
    QObject* ActionList1;
    QAction* actSetComPortOpt;
    QAction* actTestTerminal;
    QMenuBar* MainMenu1;
    QAction* actSetComPortOpt1;
    QAction* actTestTerminal1;
    TTimer* Timer1;
    TComPort* ComPort1;
    QAction* actGenerateStream;
    QAction* actLoadToDevice;
    QFrame* Panel2;
    QPushButton* bbStart;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label5;
    TFilenameEdit* fedConfiguration;
    TFilenameEdit* fedProgramm;
    TFilenameEdit* fedOutput;
    QCheckBox* cbErase;
    QCheckBox* cbUncrypted;
    QFrame* Panel3;
    QCheckBox* cbOpenUnprotected;
    QCheckBox* cbProtectionEnable;
    QComboBox* cbBlockSel;
    QLabel* Label3;
    QCheckBox* cbEnableRedir;
    QCheckBox* cbEnableSecurity;
    std::array<QLineEdit*, 8> edKey; // edKey1 .. edKey8
    QCheckBox* cbEnableTempUnsec;
    QLabel* Label4;

    // Event handlers.
    void FormCreate();
    void FormClose();
    void FormStorage1RestorePlacement();
    void actGenerateStreamExecute();
    void actLoadToDeviceExecute();
    void actSetComPortOptExecute();
    void actTestTerminalExecute();
    void cbProtectionEnableClick();
    void cbEnableTempUnsecClick();
    void cbOpenUnprotectedClick();
    // The port's data-available handler while a load runs; the test terminal unhooks it and
    // hooks it again when it closes.
    void ComPortTriggerAvail(TComPort* CP, uint16_t Count);

    // Read-only views for tests.
    const TMemoryStream* Stream() const { return FStream.get(); }
    const THEXfile* HexFile() const { return FHexFile.get(); }
    const TLoaderACore& Core() const { return FCore; }
    // Tests shorten the answer time-out through it.
    TLoaderExchange& Exchange() { return *FExchange; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter that no focused button takes starts a load: BitBtn1 is the default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateComponents();
    QWidget* CreateProgramPage();
    QWidget* CreateProtectionPage();
    QFrame* CreateButtonPanel();
    void ConnectHandlers();
    void CreateExchange();

    void DelayedInit();
    void ShowPortStatus();
    // Each fills a stream of the caller's own, which becomes FStream only once it is whole.
    void BuildProgramStream(TMemoryStream& stream);
    void BuildProtectionStream(TMemoryStream& stream);
    TProtectionSettings ReadProtectionSettings() const;
    void ReadStreamFile(TMemoryStream& stream);

    // Loading into the device.
    void SendNextPacket();
    void StartAnswerTimeout();
    void AnswerTimeout();
    bool CheckAnswer(uint8_t answer);

    QString FProgramPath;
    bool FFirstShow = false;
    std::unique_ptr<THEXfile> FHexFile;
    // The configuration as last read (page size, key, initial vector, signature) and the
    // packet builder's state live in the core.
    TLoaderACore FCore;
    // Shared with the exchange while it loads it.
    std::shared_ptr<TMemoryStream> FStream;
    // The packet being sent and the bytes sent in this load live in the exchange, made once
    // the port and the timer exist.
    std::unique_ptr<TLoaderExchange> FExchange;
};

extern TfrmMain* frmMain;
