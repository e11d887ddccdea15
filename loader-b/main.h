#pragma once
// OstremB's main window: one panel with the three file names and three check boxes, the
// serial port and the components the loader works with.

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>

#include "cipher/RijndaelCipher.h"
#include "comm/ComPort.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "loader-b/core/LoaderBCore.h"
#include "loader-common/exchange/LoaderExchange.h"
#include "rtl/Classes.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPushButton;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The settings file lies beside programPath (tests give a path of their own).
    explicit TfrmMain(const QString& programPath = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Components; the object names are the field names.
    QFrame* Panel1;
    QLabel* Label1;
    TFilenameEdit* fedConfiguration;
    QLabel* Label2;
    TFilenameEdit* fedProgramm;
    QCheckBox* cbErase;
    QCheckBox* cbLBLEN;
    QCheckBox* cbUncrypted;
    QLabel* Label5;
    TFilenameEdit* fedOutput;
    QPushButton* bbStart;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    TStatusBar* StatusBar;
    TFormStorage* FormStorage1;
    std::unique_ptr<TRijndael> AES;
    QObject* ActionList1;
    QAction* actSetComPortOpt;
    QAction* actTestTerminal;
    QAction* actGenerateStream;
    QAction* actLoadToDevice;
    QMenuBar* MainMenu1;
    QAction* actSetComPortOpt1;
    QAction* actTestTerminal1;
    TTimer* Timer1;
    TComPort* ComPort1;

    // Event handlers.
    void FormCreate();
    void FormStorage1RestorePlacement();
    void FormClose();
    void actSetComPortOptExecute();
    void actTestTerminalExecute();
    void actGenerateStreamExecute();
    void actLoadToDeviceExecute();
    // The port's data-available handler while a load runs; the test terminal unhooks it and
    // hooks it again when it closes.
    void ComPortTriggerAvail(TComPort* CP, uint16_t Count);

    // Sizes the packet buffer for a build with this page size (the build calls it once).
    void PreparePacketBuffer(int32_t PageSize);

    // Read-only views for tests.
    const TMemoryStream* Stream() const { return FStream.get(); }
    const TLoaderBCore& Core() const { return FCore; }
    // Tests shorten the answer time-out through it.
    TLoaderExchange& Exchange() { return *FExchange; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter that no focused button takes starts a load: BitBtn1 is the default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateComponents();
    QFrame* CreatePanel();
    void ConnectHandlers();

    void DelayedInit();
    void ShowPortStatus();

    // The stream's steps, done by the core on its state.
    void LoadHexImage(const TStringList& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest);
    void BuildCommand(uint8_t Command, int32_t Address, int32_t Count, T_my_array_of_bytes& Data);
    void WritePacket(const T_my_array_of_bytes& Record, TMemoryStream& Stream);
    // Fills a stream of the caller's own, which becomes FStream only once it is whole.
    void BuildProgramStream(TMemoryStream& stream);
    // BuildProgramStream into the spare stream (or a new one), which then becomes FStream.
    void BuildNewStream();

    // Loading into the device.
    void SendNextPacket();
    void StartAnswerTimeout();
    void AnswerTimeout();

    QString FProgramPath;
    bool FFirstShow = false;
    // The configuration as last read (page size, key, initial vector, signature), the packet
    // buffer and FUncrypted live in the core.
    TLoaderBCore FCore;
    // Shared with the exchange while it loads it.
    std::shared_ptr<TMemoryStream> FStream;
    // The stream of the build before, emptied, when no load holds it: the next build fills it.
    std::shared_ptr<TMemoryStream> FSpareStream;
    // The packet being sent and the bytes sent in this load live in the exchange, made once
    // the port and the timer exist.
    std::unique_ptr<TLoaderExchange> FExchange;
};

extern TfrmMain* frmMain;
