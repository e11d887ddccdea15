#include "loader-a/main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "forms/ComponentPath.h"
#include "forms/Application.h"
#include "forms/FileNames.h"
#include "forms/Guarded.h"
#include "loader-common/MainWindowParts.h"
#include "rtl/Dialogs.h"
#include "rtl/Guard.h"
#include "serial-dialogs/Launchers.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr int DesignLeft = 431;
constexpr int DesignTop = 262;
constexpr int DesignWidth = 653;
constexpr int DesignHeight = 345;
constexpr int DelayedInitInterval = 100;

const char* const BlockItems[] = {
    "0xFE00\u20130xFFFF 512 байт",    "0xFC00\u20130xFFFF 1024 байта",  "0xF800\u20130xFFFF 2048 байт",
    "0xF000\u20130xFFFF 4096 байт",   "0xE000\u20130xFFFF 8192 байта",  "0xC000\u20130xFFFF 16384 байта",
    "0x8000\u20130xFFFF 32768 байта", "0x182C\u20130xFFFF 59348 байта",
};
constexpr int InitialBlockIndex = 4;

const char* const OpenUnprotectedWarning = "Отключение этой опции приведет к неработоспособности загрузчика!";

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
    // Labels, check boxes, tabs and buttons need Cyrillic glyphs.
    setFont(LoaderWindowFont());
    CreateComponents();
    CreateExchange();
    ConnectHandlers();
    move(DesignLeft, DesignTop);
    resize(DesignWidth, DesignHeight);
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateComponents()
{
    FormStorage1 = new TFormStorage(this);
    FormStorage1->StoredProps = {"ComPort1.Baud", "ComPort1.ComNumber", "ComPort1.DataBits", "ComPort1.DTR",
                                 "ComPort1.Parity", "ComPort1.RTS", "ComPort1.StopBits"};

    StatusBar = NewLoaderStatusBar(this);

    AES->SetName("AES");

    ActionList1 = Named(new QObject(this), "ActionList1");
    actSetComPortOpt = Named(new QAction(QString::fromUtf8("Установка параметров COM порта"), ActionList1), "actSetComPortOpt");
    actTestTerminal = Named(new QAction(QString::fromUtf8("Тестовый терминал"), ActionList1), "actTestTerminal");

    MainMenu1 = NewLoaderMenu(this, actSetComPortOpt, actTestTerminal, actSetComPortOpt1, actTestTerminal1);

    Timer1 = Named(new TTimer(this), "Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(DelayedInitInterval);

    ComPort1 = NewLoaderComPort(this);

    actGenerateStream = Named(new QAction(QString::fromUtf8("Генерировать поток"), ActionList1), "actGenerateStream");
    actLoadToDevice = Named(new QAction(QString::fromUtf8("Загрузка в устройство"), ActionList1), "actLoadToDevice");

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = Named(new QTabWidget(central), "PageControl1");
    TabSheet1 = CreateProgramPage();
    TabSheet2 = CreateProtectionPage();
    PageControl1->addTab(TabSheet1, QString::fromUtf8("Генерация программирующего потока"));
    PageControl1->addTab(TabSheet2, QString::fromUtf8("Генерация защитного блока"));
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);
    Panel2 = CreateButtonPanel();
    layout->addWidget(Panel2);
    setCentralWidget(central);
}

QWidget* TfrmMain::CreateProgramPage()
{
    auto* page = Named(new QWidget, "TabSheet1");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Panel1 = Named(new QFrame(page), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pageLayout->addWidget(Panel1);

    Label1 = NewLabel(Panel1, "Label1", "Файл конфигурации:");
    fedConfiguration = Named(new TFilenameEdit(Panel1), "fedConfiguration");
    Label2 = NewLabel(Panel1, "Label2", "Файл загружаемой программы:");
    fedProgramm = Named(new TFilenameEdit(Panel1), "fedProgramm");
    fedProgramm->Filter = QStringLiteral("HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19");
    cbErase = NewCheckBox(Panel1, "cbErase", "Стирать страницы перед программированием", false);
    Label5 = NewLabel(Panel1, "Label5", "Файл програмирующего потока:");
    fedOutput = Named(new TFilenameEdit(Panel1), "fedOutput");
    cbUncrypted = NewCheckBox(Panel1, "cbUncrypted", "Не шифровать выходной поток", false);

    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    for (QWidget* control : std::initializer_list<QWidget*>{Label1, fedConfiguration, Label2, fedProgramm, cbErase,
                                                             Label5, fedOutput, cbUncrypted})
        layout->addWidget(control);
    layout->addStretch(1);

    setTabOrder(fedConfiguration, fedProgramm);
    setTabOrder(fedProgramm, fedOutput);
    setTabOrder(fedOutput, cbErase);
    setTabOrder(cbErase, cbUncrypted);
    return page;
}

QWidget* TfrmMain::CreateProtectionPage()
{
    auto* page = Named(new QWidget, "TabSheet2");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Panel3 = Named(new QFrame(page), "Panel3");
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pageLayout->addWidget(Panel3);

    cbOpenUnprotected = NewCheckBox(Panel3, "cbOpenUnprotected",
                                    "Разрешить программирование и стирание незащищенных областей FLASH памяти", true);
    cbProtectionEnable = NewCheckBox(Panel3, "cbProtectionEnable", "Разрешить защиту блоков FLASH памяти", false);
    cbBlockSel = Named(new QComboBox(Panel3), "cbBlockSel");
    cbBlockSel->setEditable(true);
    cbBlockSel->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : BlockItems)
        cbBlockSel->addItem(QString::fromUtf8(item));
    cbBlockSel->setCurrentIndex(InitialBlockIndex);
    cbBlockSel->setEnabled(false);
    Label3 = NewLabel(Panel3, "Label3", "Выбор защищаемого блока FLASH памяти");
    cbEnableRedir = NewCheckBox(Panel3, "cbEnableRedir", "Разрешить перенаправление векторов прерываний", true);
    cbEnableSecurity = NewCheckBox(Panel3, "cbEnableSecurity", "Разрешить защиту от считывания памяти програм и ОЗУ", false);
    for (size_t k = 0; k < edKey.size(); ++k) {
        edKey[k] = new QLineEdit(Panel3);
        edKey[k]->setObjectName(QStringLiteral("edKey%1").arg(k + 1));
        // Up to two hexadecimal digits; the erased value of a flash byte to start with.
        edKey[k]->setInputMask(QStringLiteral("hh"));
        edKey[k]->setText(QStringLiteral("FF"));
        edKey[k]->setFixedWidth(28);
        edKey[k]->setEnabled(false);
    }
    cbEnableTempUnsec = NewCheckBox(Panel3, "cbEnableTempUnsec",
                                    "Разрешить временное снятие защиты от считывания с помощью ключа", false);
    Label4 = NewLabel(Panel3, "Label4", "- Ключ для временного снятия защиты от считывания");

    auto* layout = new QVBoxLayout(Panel3);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    layout->addWidget(cbOpenUnprotected);
    layout->addWidget(cbProtectionEnable);
    auto* blockRow = new QHBoxLayout;
    blockRow->setContentsMargins(18, 0, 0, 0);
    blockRow->addWidget(cbBlockSel);
    blockRow->addWidget(Label3);
    blockRow->addStretch(1);
    cbBlockSel->setMinimumWidth(200);
    layout->addLayout(blockRow);
    layout->addWidget(cbEnableRedir);
    layout->addWidget(cbEnableSecurity);
    layout->addWidget(cbEnableTempUnsec);
    auto* keyRow = new QHBoxLayout;
    keyRow->setContentsMargins(18, 0, 0, 0);
    keyRow->setSpacing(2);
    for (QLineEdit* key : edKey)
        keyRow->addWidget(key);
    keyRow->addSpacing(4);
    keyRow->addWidget(Label4);
    keyRow->addStretch(1);
    layout->addLayout(keyRow);
    layout->addStretch(1);

    QWidget* order[] = {cbOpenUnprotected, cbProtectionEnable, cbBlockSel, cbEnableRedir, cbEnableSecurity,
                        cbEnableTempUnsec, edKey[0], edKey[1], edKey[2], edKey[3], edKey[4], edKey[5], edKey[6], edKey[7]};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    return page;
}

QFrame* TfrmMain::CreateButtonPanel()
{
    auto* panel = Named(new QFrame, "Panel2");
    panel->setFrameShape(QFrame::NoFrame);
    panel->setFixedHeight(42);
    panel->setLayout(NewLoaderButtons(panel, actGenerateStream, actLoadToDevice, bbStart, 225, BitBtn1, 153, BitBtn2));
    return panel;
}

void TfrmMain::CreateExchange()
{
    FExchange = NewLoaderExchange(OstremAExchange, *ComPort1, *Timer1, *StatusBar, [this] { ShowPortStatus(); });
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
    forms::Connect(cbProtectionEnable, &QCheckBox::toggled, this, [this] { cbProtectionEnableClick(); });
    forms::Connect(cbEnableTempUnsec, &QCheckBox::toggled, this, [this] { cbEnableTempUnsecClick(); });
    forms::Connect(cbOpenUnprotected, &QCheckBox::toggled, this, [this] { cbOpenUnprotectedClick(); });
}

void TfrmMain::FormCreate()
{
    FFirstShow = true;
    UseMainSettingsFile(*FormStorage1, FProgramPath);
}

void TfrmMain::FormStorage1RestorePlacement()
{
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
    if (!FHexFile)
        FHexFile = std::make_unique<THEXfile>();
    ShowPortStatus();
}

void TfrmMain::ShowPortStatus()
{
    ShowPortDescription(*StatusBar, *ComPort1);
}

void TfrmMain::FormClose()
{
    ComPort1->SetOpen(false);
    ComPort1->OnTriggerAvail = nullptr;
    FHexFile.reset();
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

void TfrmMain::BuildProgramStream(TMemoryStream& stream)
{
    TBusyCursor busy;
    // A build started before DelayedInit has run still has a reader to work with.
    if (!FHexFile)
        FHexFile = std::make_unique<THEXfile>();
    TProgramStreamOptions options;
    options.ConfigFile = forms::FileNameBytes(fedConfiguration->FileName());
    options.ImageFile = forms::FileNameBytes(fedProgramm->FileName());
    options.Erase = cbErase->isChecked();
    options.Uncrypted = cbUncrypted->isChecked();
    FCore.BuildProgramStream(*FHexFile, options, stream);
}

TProtectionSettings TfrmMain::ReadProtectionSettings() const
{
    TProtectionSettings settings;
    settings.OpenUnprotected = cbOpenUnprotected->isChecked();
    settings.ProtectionEnable = cbProtectionEnable->isChecked();
    // Text typed into the box that names no item selects none.
    settings.BlockIndex = cbBlockSel->findText(cbBlockSel->currentText(), Qt::MatchExactly);
    settings.EnableRedir = cbEnableRedir->isChecked();
    settings.EnableSecurity = cbEnableSecurity->isChecked();
    settings.EnableTempUnsec = cbEnableTempUnsec->isChecked();
    for (size_t k = 0; k < edKey.size(); ++k)
        settings.KeyTexts[k] = edKey[k]->text().toStdString();
    return settings;
}

void TfrmMain::BuildProtectionStream(TMemoryStream& stream)
{
    TBusyCursor busy;
    FCore.BuildProtectionStream(forms::FileNameBytes(fedConfiguration->FileName()), cbUncrypted->isChecked(),
                                ReadProtectionSettings(), stream);
}

void TfrmMain::actGenerateStreamExecute()
{
    // A failed build leaves the stream held before, which a running load may be sending.
    auto stream = std::make_shared<TMemoryStream>();
    if (PageControl1->currentIndex() == 0)
        BuildProgramStream(*stream);
    else
        BuildProtectionStream(*stream);
    FStream = std::move(stream);
    // Replaces the file whole, or leaves the old one as it was when writing fails.
    FStream->SaveToFile(forms::FileNameBytes(fedOutput->FileName()));
}

void TfrmMain::ReadStreamFile(TMemoryStream& stream)
{
    stream.LoadFromFile(forms::FileNameBytes(fedOutput->FileName()));
}

void TfrmMain::actLoadToDeviceExecute()
{
    // A load that fails before its first packet leaves a running one as it was.
    auto stream = std::make_shared<TMemoryStream>();
    if (PageControl1->currentIndex() != 0)
        BuildProtectionStream(*stream);
    else if (!fedProgramm->Text().isEmpty())
        BuildProgramStream(*stream);
    else
        ReadStreamFile(*stream);
    FStream = std::move(stream);
    FExchange->StartLoad(FStream);
}

void TfrmMain::SendNextPacket() { FExchange->SendNextPacket(); }

void TfrmMain::StartAnswerTimeout() { FExchange->StartAnswerTimeout(); }

void TfrmMain::AnswerTimeout() { FExchange->AnswerTimeout(); }

bool TfrmMain::CheckAnswer(uint8_t answer) { return FExchange->CheckAnswer(answer); }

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

void TfrmMain::cbProtectionEnableClick()
{
    cbBlockSel->setEnabled(cbProtectionEnable->isChecked());
}

void TfrmMain::cbEnableTempUnsecClick()
{
    for (QLineEdit* key : edKey)
        key->setEnabled(cbEnableTempUnsec->isChecked());
}

void TfrmMain::cbOpenUnprotectedClick()
{
    if (!cbOpenUnprotected->isChecked())
        rtl::ShowMessage(OpenUnprotectedWarning);
}
