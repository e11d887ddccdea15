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
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "comm/PortMap.h"
#include "forms/ComponentPath.h"
#include "forms/ActionLink.h"
#include "forms/Application.h"
#include "forms/Guarded.h"
#include "loader-common/ProgramBody.h"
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

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption, bool checked)
{
    auto* box = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
    box->setChecked(checked);
    return box;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QLabel(QString::fromUtf8(caption), parent), name);
}

// BitBtn1's own glyph: an arrow into a chip, drawn so it needs no image file. The
// disabled state is derived by QIcon.
QIcon LoadGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 128), 1));
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRect(3, 10, 10, 4);
    painter.setBrush(QColor(0, 128, 0));
    painter.setPen(Qt::NoPen);
    const QPoint arrow[] = {{8, 9}, {3, 4}, {6, 4}, {6, 0}, {10, 0}, {10, 4}, {13, 4}};
    painter.drawPolygon(arrow, 7);
    return QIcon(pixmap);
}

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
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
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

    StatusBar = Named(new TStatusBar(this), "StatusBar");
    StatusBar->AddPanel(300);
    StatusBar->AddPanel(50);
    StatusBar->setFixedHeight(20);
    setStatusBar(StatusBar);

    AES->SetName("AES");

    ActionList1 = Named(new QObject(this), "ActionList1");
    actSetComPortOpt = Named(new QAction(QString::fromUtf8("Установка параметров COM порта"), ActionList1), "actSetComPortOpt");
    actTestTerminal = Named(new QAction(QString::fromUtf8("Тестовый терминал"), ActionList1), "actTestTerminal");

    MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
    actSetComPortOpt1 = Named(new QAction(MainMenu1), "actSetComPortOpt1");
    actTestTerminal1 = Named(new QAction(MainMenu1), "actTestTerminal1");
    forms::BindToAction(actSetComPortOpt1, actSetComPortOpt);
    forms::BindToAction(actTestTerminal1, actTestTerminal);
    MainMenu1->addAction(actSetComPortOpt1);
    MainMenu1->addAction(actTestTerminal1);
    setMenuBar(MainMenu1);

    Timer1 = Named(new TTimer(this), "Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(DelayedInitInterval);

    ComPort1 = new TComPort(this, QStringLiteral("ComPort1"));
    ComPort1->SetBaud(57600);
    ComPort1->SetAutoOpen(false);
    ComPort1->SetTraceName("COMPORT.TRC");
    ComPort1->SetLogName("COMPORT.LOG");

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
    bbStart = Named(new QPushButton(panel), "bbStart");
    bbStart->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    bbStart->setFixedWidth(225);
    BitBtn1 = Named(new QPushButton(panel), "BitBtn1");
    BitBtn1->setIcon(LoadGlyph());
    BitBtn1->setFixedWidth(153);
    BitBtn2 = Named(new QPushButton(QString::fromUtf8("&Выход"), panel), "BitBtn2");
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn2->setFixedWidth(90);
    forms::BindToAction(bbStart, actGenerateStream);
    forms::BindToAction(BitBtn1, actLoadToDevice);
    // A focused button takes Enter itself; otherwise the window passes it to BitBtn1.
    for (QPushButton* button : {bbStart, BitBtn1, BitBtn2})
        button->setAutoDefault(true);
    BitBtn1->setDefault(true);

    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(bbStart);
    layout->addWidget(BitBtn1);
    layout->addStretch(1);
    layout->addWidget(BitBtn2);
    return panel;
}

void TfrmMain::CreateExchange()
{
    TExchangeHooks hooks{*ComPort1, *Timer1,
                         [this](const std::string& text) { StatusBar->SetPanelText(1, QString::fromStdString(text)); },
                         [this] { ShowPortStatus(); }};
    FExchange = std::make_unique<TLoaderExchange>(OstremAExchange, std::move(hooks));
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
    const QString settingsFile = MainSettingsFileName(FProgramPath);
    FormStorage1->SetIniFileName(settingsFile);
    // COM numbers may be pointed at devices in the [ComPorts] section of this file.
    SetPortMapFile(settingsFile.toStdString());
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
    std::string text;
    PortDescription(*ComPort1, text);
    StatusBar->SetPanelText(0, QString::fromStdString(text));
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
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter comes with the keypad modifier.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain && BitBtn1->isEnabled()) {
        BitBtn1->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

namespace {

// The screen cursor shows the hourglass while a stream is built, whatever the outcome.
class TBusyCursor {
public:
    TBusyCursor() { forms::SetCursor(forms::crHourGlass); }
    ~TBusyCursor() { forms::SetCursor(forms::crDefault); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

void TfrmMain::BuildProgramStream(TMemoryStream& stream)
{
    TBusyCursor busy;
    // A build started before DelayedInit has run still has a reader to work with.
    if (!FHexFile)
        FHexFile = std::make_unique<THEXfile>();
    TProgramStreamOptions options;
    options.ConfigFile = fedConfiguration->FileName().toStdString();
    options.ImageFile = fedProgramm->FileName().toStdString();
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
    FCore.BuildProtectionStream(fedConfiguration->FileName().toStdString(), cbUncrypted->isChecked(),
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
    FStream->SaveToFile(fedOutput->FileName().toStdString());
}

void TfrmMain::ReadStreamFile(TMemoryStream& stream)
{
    stream.LoadFromFile(fedOutput->FileName().toStdString());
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
    RunComPortSettings(this, *ComPort1, [this] { ShowPortStatus(); });
}

void TfrmMain::actTestTerminalExecute()
{
    RunTestTerminal(this, *ComPort1, StatusBar->PanelText(0), [this] {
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
