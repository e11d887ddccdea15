#include "loader-b/main.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "forms/ComponentPath.h"
#include "forms/FileNames.h"

TfrmMain* frmMain = nullptr;

namespace {

using forms::Named;

} // namespace

TfrmMain::TfrmMain(const QString& programPath, QWidget* parent)
    : TLoaderMainWindow(OstremBWindow, programPath, parent)
    , FCore(*AES)
{
    CreateComponents();
    FinishCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateComponents()
{
    QVBoxLayout* layout = CreateCentralColumn();
    Panel1 = CreatePanel();
    layout->addWidget(Panel1);

    layout->addStretch(1);
    // The buttons sit on the form itself, below the panel.
    layout->addLayout(CreateButtons(centralWidget()));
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

void TfrmMain::PreparePacketBuffer(int32_t PageSize) { FCore.PreparePacketBuffer(PageSize); }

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
