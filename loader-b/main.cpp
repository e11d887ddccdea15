#include "loader-b/main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/ComponentPath.h"
#include "forms/FileNames.h"
#include "forms/Guarded.h"
#include "loader-common/MainWindowParts.h"
#include "rtl/Guard.h"
#include "serial-dialogs/Launchers.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr int DesignWidth = 870;
constexpr int DesignHeight = 293;
constexpr int DelayedInitInterval = 100;

using forms::Named;

} // namespace

TfrmMain::TfrmMain(const QString& programPath, QWidget* parent)
    : QMainWindow(parent)
    , AES(std::make_unique<TRijndael>())
    , FProgramPath(programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath)
    , FCore(*AES)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Varnel loader"));
    // Every control uses the window's font, which needs Cyrillic glyphs.
    setFont(LoaderWindowFont());
    CreateComponents();
    FExchange = NewLoaderExchange(OstremBExchange, *ComPort1, *Timer1, *StatusBar, [this] { ShowPortStatus(); });
    ConnectHandlers();
    resize(DesignWidth, DesignHeight);
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateComponents()
{
    ActionList1 = Named(new QObject(this), "ActionList1");
    actSetComPortOpt = Named(new QAction(QStringLiteral("COM port settings"), ActionList1), "actSetComPortOpt");
    actTestTerminal = Named(new QAction(QStringLiteral("Terminal"), ActionList1), "actTestTerminal");
    actGenerateStream =
        Named(new QAction(QString::fromUtf8("Сгенерировать загрузочный файл"), ActionList1), "actGenerateStream");
    actLoadToDevice = Named(new QAction(QString::fromUtf8("Загрузить в устройство"), ActionList1), "actLoadToDevice");
    MainMenu1 = NewLoaderMenu(this, actSetComPortOpt, actTestTerminal, actSetComPortOpt1, actTestTerminal1);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = CreatePanel();
    layout->addWidget(Panel1);

    layout->addStretch(1);
    // The buttons sit on the form itself, below the panel.
    layout->addLayout(NewLoaderButtons(central, actGenerateStream, actLoadToDevice, bbStart, 240, BitBtn1, 190, BitBtn2));
    setCentralWidget(central);

    StatusBar = NewLoaderStatusBar(this);

    FormStorage1 = new TFormStorage(this);
    FormStorage1->StoredProps = {"ComPort1.Baud",       "ComPort1.ComNumber",  "ComPort1.DataBits",
                                 "ComPort1.DTR",        "ComPort1.Parity",     "ComPort1.RTS",
                                 "ComPort1.StopBits",   "cbErase.Checked",     "cbLBLEN.Checked",
                                 "cbUncrypted.Checked", "fedConfiguration.Text", "fedOutput.Text",
                                 "fedProgramm.Text"};

    AES->SetName("AES");

    Timer1 = Named(new TTimer(this), "Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(DelayedInitInterval);

    ComPort1 = NewLoaderComPort(this);
}

QFrame* TfrmMain::CreatePanel()
{
    auto* panel = Named(new QFrame, "Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Label1 = NewLabel(panel, "Label1", "Файл конфигурации:");
    fedConfiguration = Named(new TFilenameEdit(panel), "fedConfiguration");
    Label2 = NewLabel(panel, "Label2", "HEX файл с загружаемой программой:");
    fedProgramm = Named(new TFilenameEdit(panel), "fedProgramm");
    cbErase = NewCheckBox(panel, "cbErase", "Стирать перед программированием", true);
    cbLBLEN = NewCheckBox(panel, "cbLBLEN", "Установить защиту от считывания", false);
    cbUncrypted = NewCheckBox(panel, "cbUncrypted", "Генерировать незашифрованный поток", false);
    Label5 = NewLabel(panel, "Label5", "Выходной файл:");
    fedOutput = Named(new TFilenameEdit(panel), "fedOutput");

    // A label in front of its edit; the check boxes under the edits.
    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(6);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(fedConfiguration, 0, 1);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(fedProgramm, 1, 1);
    layout->addWidget(cbErase, 2, 1);
    layout->addWidget(cbLBLEN, 3, 1);
    layout->addWidget(cbUncrypted, 4, 1);
    layout->addWidget(Label5, 5, 0);
    layout->addWidget(fedOutput, 5, 1);
    layout->setColumnStretch(1, 1);
    return panel;
}

void TfrmMain::ConnectHandlers()
{
    FormStorage1->OnRestorePlacement = [this] { FormStorage1RestorePlacement(); };
    // Panel 0 follows the port whatever opens or closes it: a load, the settings dialog's
    // Apply, a device unplugged.
    ComPort1->OnOpenClose = [this](TComPort*) { ShowPortStatus(); };
    forms::Connect(actGenerateStream, &QAction::triggered, this, [this] { actGenerateStreamExecute(); });
    forms::Connect(actLoadToDevice, &QAction::triggered, this, [this] { actLoadToDeviceExecute(); });
    forms::Connect(actSetComPortOpt, &QAction::triggered, this, [this] { actSetComPortOptExecute(); });
    forms::Connect(actTestTerminal, &QAction::triggered, this, [this] { actTestTerminalExecute(); });
    forms::Connect(BitBtn2, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmMain::FormCreate()
{
    FFirstShow = true;
    UseMainSettingsFile(*FormStorage1, FProgramPath);
}

void TfrmMain::FormStorage1RestorePlacement()
{
    // Later restores (after the test terminal) arm nothing.
    if (!FFirstShow)
        return;
    FFirstShow = false;
    Timer1->OnTimer = [this] { DelayedInit(); };
    Timer1->SetEnabled(true);
}

void TfrmMain::DelayedInit()
{
    Timer1->OnTimer = nullptr;
    Timer1->SetEnabled(false);
    ShowPortStatus();
}

void TfrmMain::ShowPortStatus() { ShowPortDescription(*StatusBar, *ComPort1); }

void TfrmMain::PreparePacketBuffer(int32_t PageSize) { FCore.PreparePacketBuffer(PageSize); }

void TfrmMain::FormClose()
{
    ComPort1->SetOpen(false);
    ComPort1->OnTriggerAvail = nullptr;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    rtl::RunGuarded([this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    if (!ClickDefaultButton(event, BitBtn1))
        QMainWindow::keyPressEvent(event);
}

void TfrmMain::LoadHexImage(const TStringList& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest)
{
    FCore.LoadHexImage(lines, image, lowest, highest);
}

void TfrmMain::BuildCommand(uint8_t Command, int32_t Address, int32_t Count, T_my_array_of_bytes& Data)
{
    FCore.BuildCommand(Command, Address, Count, Data);
}

void TfrmMain::WritePacket(const T_my_array_of_bytes& Record, TMemoryStream& Stream)
{
    FCore.WritePacket(Record, Stream);
}

void TfrmMain::BuildProgramStream(TMemoryStream& stream)
{
    TBusyCursor busy;
    TLoaderBOptions options;
    options.ConfigFile = forms::FileNameBytes(fedConfiguration->FileName());
    options.ImageFile = forms::FileNameBytes(fedProgramm->FileName());
    options.cbErase = cbErase->isChecked();
    options.cbLBLEN = cbLBLEN->isChecked();
    options.cbUncrypted = cbUncrypted->isChecked();
    FCore.BuildProgramStream(options, stream);
}

void TfrmMain::BuildNewStream()
{
    // A failed build leaves the stream held before, which a running load may be sending.
    std::shared_ptr<TMemoryStream> stream = FSpareStream ? std::move(FSpareStream) : std::make_shared<TMemoryStream>();
    stream->Clear();
    BuildProgramStream(*stream);
    std::swap(FStream, stream);
    // The stream replaced keeps its room for the next build, which then takes no fresh memory
    // that the system would first have to clear; a stream a load still sends is left to it.
    if (stream.use_count() == 1)
        FSpareStream = std::move(stream);
}

void TfrmMain::actGenerateStreamExecute()
{
    BuildNewStream();
    // Replaces the file whole, or leaves the old one as it was when writing fails.
    FStream->SaveToFile(forms::FileNameBytes(fedOutput->FileName()));
}

void TfrmMain::actLoadToDeviceExecute()
{
    // Built afresh for every load; the output file is neither read nor written. A build that
    // fails leaves a running load as it was.
    BuildNewStream();
    FExchange->StartLoad(FStream);
}

void TfrmMain::SendNextPacket() { FExchange->SendNextPacket(); }

void TfrmMain::StartAnswerTimeout() { FExchange->StartAnswerTimeout(); }

void TfrmMain::AnswerTimeout() { FExchange->AnswerTimeout(); }

void TfrmMain::ComPortTriggerAvail(TComPort* CP, uint16_t Count) { FExchange->ComPortTriggerAvail(CP, Count); }

void TfrmMain::actSetComPortOptExecute()
{
    RunMainWindowPortSettings(this, *ComPort1, *FExchange, [this] { ShowPortStatus(); });
}

void TfrmMain::actTestTerminalExecute()
{
    RunMainWindowTerminal(this, *FormStorage1, *ComPort1, *FExchange, StatusBar->PanelText(0), [this] {
        ComPort1->OnTriggerAvail = [this](TComPort* CP, uint16_t Count) { ComPortTriggerAvail(CP, Count); };
    });
}
