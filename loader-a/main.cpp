#include "loader-a/main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "forms/ComponentPath.h"
#include "forms/FileNames.h"
#include "forms/Guarded.h"
#include "rtl/Dialogs.h"

// Null until the code that creates the window sets it; the constructor does not.
TfrmMain* frmMain = nullptr;

namespace {

// Each range ends at 0xFFFF, so its size is 0x10000 minus its start: 0xE000 gives 0x2000, or 8192
// bytes, and 0x182C gives 59348. The position in this list goes to the core as BlockIndex, so
// reordering the entries changes the index a block is passed under.
const char* const BlockItems[] = {
    "0xFE00\u20130xFFFF 512 байт",    "0xFC00\u20130xFFFF 1024 байта",  "0xF800\u20130xFFFF 2048 байт",
    "0xF000\u20130xFFFF 4096 байт",   "0xE000\u20130xFFFF 8192 байта",  "0xC000\u20130xFFFF 16384 байта",
    "0x8000\u20130xFFFF 32768 байта", "0x182C\u20130xFFFF 59348 байта",
};
// Counted from 0, so 4 selects the entry that starts at 0xE000, the 8192-byte block.
constexpr int InitialBlockIndex = 4;

const char* const OpenUnprotectedWarning = "Отключение этой опции приведет к неработоспособности загрузчика!";

using forms::Named;

} // namespace

TfrmMain::TfrmMain(const QString& programPath, QWidget* parent)
    : TLoaderMainWindow(OstremAWindow, programPath, parent)
    , FCore(*AES)
{
    CreateComponents();
    ConnectHandlers();
    FinishCreate();
}

// Members go before the window's child objects, and FExchange, declared last, goes first. The port
// and timer it refers to are children, so they outlive it.
TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateComponents()
{
    QVBoxLayout* layout = CreateCentralColumn();
    PageControl1 = Named(new QTabWidget(centralWidget()), "PageControl1");
    TabSheet1 = CreateProgramPage();
    TabSheet2 = CreateProtectionPage();
    PageControl1->addTab(TabSheet1, QString::fromUtf8("Генерация программирующего потока"));
    PageControl1->addTab(TabSheet2, QString::fromUtf8("Генерация защитного блока"));
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);
    Panel2 = CreateButtonPanel();
    layout->addWidget(Panel2);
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
    cbEnableSecurity =
        NewCheckBox(Panel3, "cbEnableSecurity", "Разрешить защиту от считывания памяти програм и ОЗУ", false);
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
                        cbEnableTempUnsec, edKey[0],           edKey[1],   edKey[2],      edKey[3],
                        edKey[4],          edKey[5],           edKey[6],   edKey[7]};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    return page;
}

QFrame* TfrmMain::CreateButtonPanel()
{
    auto* panel = Named(new QFrame, "Panel2");
    panel->setFrameShape(QFrame::NoFrame);
    panel->setFixedHeight(42);
    panel->setLayout(CreateButtons(panel));
    return panel;
}

// The protection page's handlers; the base class connects the ones both windows have.
void TfrmMain::ConnectHandlers()
{
    forms::Connect(cbProtectionEnable, &QCheckBox::toggled, this, [this] { cbProtectionEnableClick(); });
    forms::Connect(cbEnableTempUnsec, &QCheckBox::toggled, this, [this] { cbEnableTempUnsecClick(); });
    forms::Connect(cbOpenUnprotected, &QCheckBox::toggled, this, [this] { cbOpenUnprotectedClick(); });
}

void TfrmMain::MakeImageReader()
{
    if (!FHexFile)
        FHexFile = std::make_unique<THEXfile>();
}

void TfrmMain::FreeImageReader() { FHexFile.reset(); }

void TfrmMain::BuildProgramStream(TMemoryStream& stream)
{
    TBusyCursor busy;
    // A build started before DelayedInit has run still has a reader to work with.
    MakeImageReader();
    TProgramStreamOptions options;
    options.ConfigFile = forms::FileNameBytes(fedConfiguration->FileName());
    options.ImageFile = forms::FileNameBytes(fedProgramm->FileName());
    options.Erase = cbErase->isChecked();
    options.Uncrypted = cbUncrypted->isChecked();
    FCore.BuildProgramStream(*FHexFile, options, stream);
}

// Takes every field as it stands, including disabled ones, so the core receives a block index and
// key texts even when their options are off. An exact list entry such as the 8192-byte one gives
// 4; typing just "0xE000" gives -1.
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

bool TfrmMain::CheckAnswer(uint8_t answer) { return FExchange->CheckAnswer(answer); }

void TfrmMain::cbProtectionEnableClick() { cbBlockSel->setEnabled(cbProtectionEnable->isChecked()); }

void TfrmMain::cbEnableTempUnsecClick()
{
    // The eight fields are locked and unlocked together and keep their texts.
    for (QLineEdit* key : edKey)
        key->setEnabled(cbEnableTempUnsec->isChecked());
}

void TfrmMain::cbOpenUnprotectedClick()
{
    // Warns only when the box is cleared, and does not tick it again: the user's choice stands and
    // goes into the settings.
    if (!cbOpenUnprotected->isChecked())
        rtl::ShowMessage(OpenUnprotectedWarning);
}
