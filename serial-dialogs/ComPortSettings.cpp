#include "serial-dialogs/ComPortSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <exception>
#include <string>

#include "comm/PortSelection.h"
#include "forms/ComponentPath.h"
#include "forms/Dialogs.h"
#include "forms/FileNames.h"
#include "forms/Guarded.h"
#include "rtl/Checked.h"
#include "rtl/SysUtils.h"

// AttachPort joins this text and a port number to find the item to select, and PortComboBoxChange
// strips it to get the number back. It must therefore match the item texts that TPortSelection
// lists.
const char* const TfrmComPortSettings::PortItemPrefix = "Direct to COM";

namespace {

// Starts from the button's own font, so only the weight differs from the rest of the dialog.
QPushButton* BoldButton(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    // The dialog has no default button: Enter presses nothing.
    button->setAutoDefault(false);
    return button;
}

QVBoxLayout* CompactLayout(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
    return layout;
}

// A character code field shows three digits whole.
int CodeFieldWidth(QLineEdit* edit)
{
    // The option must carry the style state and the frame width before sizeFromContents is asked,
    // because the style uses it to add the frame around the bare text size.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QFontMetrics metrics = edit->fontMetrics();
    // QLineEdit keeps a margin of 2 pixels on either side of its text.
    const QSize text(metrics.horizontalAdvance(QStringLiteral("888")) + 4, metrics.height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
}

using forms::Named;

} // namespace

TfrmComPortSettings::TfrmComPortSettings(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmComPortSettings"));
    setWindowTitle(QStringLiteral("Com Port Options"));
    // A fixed-size dialog frame without minimize and maximize.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("Arial"));
    formFont.setPixelSize(11);
    setFont(formFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    CreateControls();
    ConnectHandlers();
    setFixedSize(585, 537);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormStorage1 = new TFormStorage(this);
}

void TfrmComPortSettings::CreateControls()
{
    Comports = Named(new QGroupBox(QStringLiteral("Port"), this), "Comports");
    PortComboBox = Named(new QComboBox(Comports), "PortComboBox");
    PortComboBox->setEditable(true);
    // Typed text is never taken as an item.
    PortComboBox->setInsertPolicy(QComboBox::NoInsert);
    CompactLayout(Comports)->addWidget(PortComboBox);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Speed"), this), "GroupBox1");
    cbxBaud = Named(new QComboBox(GroupBox1), "cbxBaud");
    cbxBaud->setEditable(true);
    cbxBaud->setInsertPolicy(QComboBox::NoInsert);
    cbxBaud->addItems({QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"),
                       QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("38400"), QStringLiteral("57600"),
                       QStringLiteral("115200")});
    cbxBaud->setCurrentIndex(-1);
    CompactLayout(GroupBox1)->addWidget(cbxBaud);

    Paritys = Named(new TRadioGroup(QStringLiteral("Parity"),
                                    {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                     QStringLiteral("\"1\""), QStringLiteral("\"0\"")},
                                    2, this),
                    "Paritys");
    Stopbits = Named(new TRadioGroup(QStringLiteral("Stop bit"), {QStringLiteral("1"), QStringLiteral("2")}, 2, this),
                     "Stopbits");

    FlowControlBox = Named(new QGroupBox(QStringLiteral("Flow control"), this), "FlowControlBox");
    DTRRTS = Named(new QCheckBox(QStringLiteral("DTR/DSR"), FlowControlBox), "DTRRTS");
    RTSCTS = Named(new QCheckBox(QStringLiteral("RTS/CTS"), FlowControlBox), "RTSCTS");
    RTSCTS->setChecked(true);
    SoftwareXmit = Named(new QCheckBox(QStringLiteral("Progr. transmit control"), FlowControlBox), "SoftwareXmit");
    SoftwareRcv = Named(new QCheckBox(QStringLiteral("Progr. receive control"), FlowControlBox), "SoftwareRcv");
    Label2 = Named(new QLabel(QStringLiteral("Simbol Xoff"), FlowControlBox), "Label2");
    Edit2 = Named(new QLineEdit(QStringLiteral("19"), FlowControlBox), "Edit2");
    Label1 = Named(new QLabel(QStringLiteral("Simbol Xon"), FlowControlBox), "Label1");
    Edit1 = Named(new QLineEdit(QStringLiteral("17"), FlowControlBox), "Edit1");
    Label2->setBuddy(Edit2);
    Label1->setBuddy(Edit1);
    Edit1->setFixedWidth(CodeFieldWidth(Edit1));
    Edit2->setFixedWidth(CodeFieldWidth(Edit2));
    {
        auto* box = CompactLayout(FlowControlBox);
        box->addWidget(DTRRTS);
        box->addWidget(RTSCTS);
        box->addWidget(SoftwareXmit);
        box->addWidget(SoftwareRcv);
        auto* characters = new QHBoxLayout;
        characters->addWidget(Label2);
        characters->addWidget(Edit2);
        characters->addSpacing(6);
        characters->addWidget(Label1);
        characters->addWidget(Edit1);
        characters->addStretch(1);
        box->addLayout(characters);
        box->addStretch(1);
    }

    Databits = Named(
        new TRadioGroup(QStringLiteral("Bit count"),
                        {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5")}, 2, this),
        "Databits");
    rgrDTR = Named(new TRadioGroup(QStringLiteral("Signal DTR"),
                                   {QStringLiteral("+12V log.0"), QStringLiteral("-12V  log.1")}, 1, this),
                   "rgrDTR");
    rgrRTS = Named(new TRadioGroup(QStringLiteral("Signal RTS"),
                                   {QStringLiteral("+12V  log.0"), QStringLiteral("-12V  log.1")}, 1, this),
                   "rgrRTS");

    // Laid out by hand: the pane's fields in the order the struct declares them.
    // clang-format off
    FLogPane = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                &TComPort::Logging, &TComPort::SetLogging, &TComPort::LogSize, &TComPort::SetLogSize,
                &TComPort::LogName, &TComPort::SetLogName, &TComPort::LogHex, &TComPort::LogAllHex};
    // clang-format on
    GroupBox2 =
        Named(CreateTrafficGroup(QStringLiteral("Loging"), QStringLiteral("Log size:"), QStringLiteral("Logging HEX"),
                                 QStringLiteral("Logging All HEX"), FLogPane, Label3, Label4),
              "GroupBox2");
    fedLogFileName = Named(FLogPane.FileName, "fedLogFileName");
    edLogSize = Named(FLogPane.Size, "edLogSize");
    rgrLogMode = Named(FLogPane.Mode, "rgrLogMode");
    cbLoggingHEX = Named(FLogPane.Hex, "cbLoggingHEX");
    cbLoggingAllHEX = Named(FLogPane.AllHex, "cbLoggingAllHEX");
    btnLogClear = Named(FLogPane.Clear, "btnLogClear");
    btnLogAppend = Named(FLogPane.Append, "btnLogAppend");
    btnLogDump = Named(FLogPane.Dump, "btnLogDump");

    // Laid out by hand: the pane's fields in the order the struct declares them.
    // clang-format off
    FTracePane = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  &TComPort::Tracing, &TComPort::SetTracing, &TComPort::TraceSize, &TComPort::SetTraceSize,
                  &TComPort::TraceName, &TComPort::SetTraceName, &TComPort::TraceHex, &TComPort::TraceAllHex};
    // clang-format on
    GroupBox3 =
        Named(CreateTrafficGroup(QStringLiteral("Tracing"), QStringLiteral("Buf size:"), QStringLiteral("Trace HEX"),
                                 QStringLiteral("Trace All HEX"), FTracePane, Label5, Label6),
              "GroupBox3");
    fedTraceFileName = Named(FTracePane.FileName, "fedTraceFileName");
    edTraceSize = Named(FTracePane.Size, "edTraceSize");
    rgrTraceMode = Named(FTracePane.Mode, "rgrTraceMode");
    cbTraceHEX = Named(FTracePane.Hex, "cbTraceHEX");
    cbTraceAllHEX = Named(FTracePane.AllHex, "cbTraceAllHEX");
    btnTraceClear = Named(FTracePane.Clear, "btnTraceClear");
    btnTraceAppend = Named(FTracePane.Append, "btnTraceAppend");
    btnTraceDump = Named(FTracePane.Dump, "btnTraceDump");

    btnApply = Named(BoldButton(QStringLiteral("Apply"), this), "btnApply");
    btnOK = Named(BoldButton(QStringLiteral("OK"), this), "btnOK");
    btnCancel = Named(BoldButton(QStringLiteral("Cancel"), this), "btnCancel");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    auto* portColumn = new QVBoxLayout;
    portColumn->addWidget(Comports);
    portColumn->addWidget(GroupBox1);
    grid->addLayout(portColumn, 0, 0);
    auto* parityColumn = new QVBoxLayout;
    parityColumn->addWidget(Paritys);
    parityColumn->addWidget(Stopbits);
    grid->addLayout(parityColumn, 0, 1);
    grid->addWidget(FlowControlBox, 0, 2);
    grid->addWidget(Databits, 1, 0);
    grid->addWidget(rgrDTR, 1, 1);
    grid->addWidget(rgrRTS, 1, 2);
    auto* trafficColumn = new QVBoxLayout;
    trafficColumn->addWidget(GroupBox2);
    trafficColumn->addWidget(GroupBox3);
    grid->addLayout(trafficColumn, 2, 0, 1, 2);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addStretch(1);
    buttonColumn->addWidget(btnApply);
    buttonColumn->addWidget(btnOK);
    buttonColumn->addWidget(btnCancel);
    buttonColumn->setContentsMargins(24, 0, 8, 0);
    grid->addLayout(buttonColumn, 2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
}

QGroupBox* TfrmComPortSettings::CreateTrafficGroup(const QString& caption, const QString& sizeLabel,
                                                   const QString& hexCaption, const QString& allHexCaption,
                                                   TTrafficPane& pane, QLabel*& fileLabel, QLabel*& sizeLabelWidget)
{
    auto* group = new QGroupBox(caption, this);
    fileLabel = new QLabel(QStringLiteral("File name:"), group);
    pane.FileName = new TFilenameEdit(group);
    sizeLabelWidget = new QLabel(sizeLabel, group);
    pane.Size = new QLineEdit(QStringLiteral("10000"), group);
    pane.Size->setMaximumWidth(80);
    pane.Mode = new TRadioGroup(QStringLiteral("Mode"),
                                {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Pause")}, 3, group);
    pane.Hex = new QCheckBox(hexCaption, group);
    pane.AllHex = new QCheckBox(allHexCaption, group);
    pane.Clear = new QPushButton(QStringLiteral("Clear"), group);
    pane.Append = new QPushButton(QStringLiteral("Append"), group);
    pane.Dump = new QPushButton(QStringLiteral("Dump"), group);
    for (QPushButton* button : {pane.Clear, pane.Append, pane.Dump}) {
        button->setAutoDefault(false);
        // Narrower than the style's usual minimum if need be, so that the dialog's fixed
        // width leaves the flow-control row room for its labels.
        button->setMinimumWidth(60);
    }
    fileLabel->setBuddy(pane.FileName);
    sizeLabelWidget->setBuddy(pane.Size);

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(2);
    grid->addWidget(fileLabel, 0, 0);
    grid->addWidget(pane.FileName, 0, 1, 1, 2);
    grid->addWidget(pane.Clear, 0, 3);
    grid->addWidget(sizeLabelWidget, 1, 0);
    grid->addWidget(pane.Size, 1, 1);
    grid->addWidget(pane.Mode, 1, 2, 3, 1);
    grid->addWidget(pane.Append, 1, 3);
    grid->addWidget(pane.Hex, 2, 0, 1, 2);
    grid->addWidget(pane.Dump, 2, 3);
    grid->addWidget(pane.AllHex, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    return group;
}

// Runs after CreateControls because it uses the widget pointers. The signals chosen are those of
// user actions, so values the dialog writes into its own controls, as AttachPort and ShowState do,
// are not sent back to the port through the combo box or the check boxes.
void TfrmComPortSettings::ConnectHandlers()
{
    // Two signals cover the editable box: activated reports a picked item, textEdited every change
    // made by typing. Both end in PortComboBoxChange, which tells the two cases apart.
    forms::Connect(PortComboBox, &QComboBox::activated, this, [this] { PortComboBoxChange(); });
    forms::Connect(PortComboBox->lineEdit(), &QLineEdit::textEdited, this, [this] { PortComboBoxChange(); });
    forms::Connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    // OK closes with accept() and does not run btnApplyClick; writing the line parameters is left
    // to Apply.
    forms::Connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    forms::Connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    forms::Connect(rgrLogMode, &TRadioGroup::itemClicked, this, [this] { rgrLogModeClick(); });
    forms::Connect(rgrTraceMode, &TRadioGroup::itemClicked, this, [this] { rgrTraceModeClick(); });
    forms::Connect(btnLogClear, &QPushButton::clicked, this, [this] { btnLogClearClick(); });
    forms::Connect(btnLogAppend, &QPushButton::clicked, this, [this] { btnLogAppendClick(); });
    forms::Connect(btnLogDump, &QPushButton::clicked, this, [this] { btnLogDumpClick(); });
    forms::Connect(btnTraceClear, &QPushButton::clicked, this, [this] { btnTraceClearClick(); });
    forms::Connect(btnTraceAppend, &QPushButton::clicked, this, [this] { btnTraceAppendClick(); });
    forms::Connect(btnTraceDump, &QPushButton::clicked, this, [this] { btnTraceDumpClick(); });
    forms::Connect(cbLoggingHEX, &QCheckBox::clicked, this, [this] { cbLoggingHEXClick(); });
    forms::Connect(cbLoggingAllHEX, &QCheckBox::clicked, this, [this] { cbLoggingAllHEXClick(); });
    forms::Connect(cbTraceHEX, &QCheckBox::clicked, this, [this] { cbTraceHEXClick(); });
    forms::Connect(cbTraceAllHEX, &QCheckBox::clicked, this, [this] { cbTraceAllHEXClick(); });
}

// Binds the dialog to a port and shows its present settings. The port is used at once, so it must
// not be null, and it must live as long as the handlers may run, since only the pointer is kept.
void TfrmComPortSettings::AttachPort(TComPort* port)
{
    TargetPort = port;
    {
        // Keeps the box silent while its list is emptied and refilled; signals resume at the end
        // of this block.
        const QSignalBlocker blocker(PortComboBox);
        TPortSelection selection;
        selection.ListDirectPorts();
        PortComboBox->clear();
        for (const std::string& item : selection.Items)
            PortComboBox->addItem(QString::fromStdString(item));
        // Stays -1, which leaves the box without a selection, in other TAPI modes or when the port
        // is not listed. For number 3 the text sought is "Direct to COM3"; the exact match keeps
        // COM1 from finding COM12.
        int selected = -1;
        if (port->TapiMode() == tmOff || port->TapiMode() == tmAuto)
            selected = PortComboBox->findText(QLatin1String(PortItemPrefix) + QString::number(port->ComNumber()),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
        PortComboBox->setCurrentIndex(selected);
    }

    rgrDTR->SetItemIndex(port->DTR() ? 0 : 1);
    rgrRTS->SetItemIndex(port->RTS() ? 0 : 1);
    // Set as text rather than by index, so a rate missing from the list, such as 19200, still
    // shows.
    cbxBaud->setEditText(QString::number(port->Baud()));
    Paritys->SetItemIndex(int(port->Parity()));
    // Turns the count into an index: 8 bits select item 0 and 5 bits item 3. Stop bits below go
    // from 1 and 2 to items 0 and 1.
    Databits->SetItemIndex(rtl::Sub(8, port->DataBits()));
    Stopbits->SetItemIndex(rtl::Sub(port->StopBits(), 1));
    // Only the two "use" bits decide the boxes. Apply writes each box as a pair of bits, so a port
    // with hwfUseDTR alone shows a tick here and gains hwfRequireDSR on the next Apply.
    DTRRTS->setChecked((port->HWFlowOptions() & HWFlowBit(hwfUseDTR)) != 0);
    RTSCTS->setChecked((port->HWFlowOptions() & HWFlowBit(hwfUseRTS)) != 0);
    // swfBoth ticks both boxes; btnApplyClick joins two ticks into swfBoth again.
    SoftwareXmit->setChecked(port->SWFlowOptions() == swfTransmit || port->SWFlowOptions() == swfBoth);
    SoftwareRcv->setChecked(port->SWFlowOptions() == swfReceive || port->SWFlowOptions() == swfBoth);
    Edit1->setText(QString::number(port->XOnChar()));
    Edit2->setText(QString::number(port->XOffChar()));

    // These read through TargetPort, so they depend on the assignment at the top.
    StateLogging();
    StateTracing();
}

// Gives the index of the item really shown, or -1 for typed text that is no longer that item.
int TfrmComPortSettings::SelectedPortIndex() const
{
    const int index = PortComboBox->currentIndex();
    // Typing does not move the current index. With "Direct to COM1" selected and a 2 typed after
    // it, the index still names COM1 while the text reads "Direct to COM12", so the texts are
    // compared too.
    if (index < 0 || PortComboBox->currentText() != PortComboBox->itemText(index))
        return -1;
    return index;
}

// Passes the port choice on immediately, without waiting for Apply. As it runs on every keystroke,
// text that differs from the selected item switches the port to tmAuto with number 0 in the
// meantime.
void TfrmComPortSettings::PortComboBoxChange()
{
    const int index = SelectedPortIndex();
    const std::string text = index < 0 ? std::string() : PortComboBox->itemText(index).toStdString();
    const std::string prefix = PortItemPrefix;
    if (text.find(prefix) != std::string::npos) {
        TargetPort->SetTapiMode(tmOff);
        // "Direct to COM3" leaves "3" after the prefix, giving port 3. StrToInt raises if the rest
        // is no number, and ToWord raises above 65535.
        TargetPort->SetComNumber(rtl::ToWord(StrToInt(text.substr(prefix.size()))));
    } else {
        TargetPort->SetTapiMode(tmAuto);
        TargetPort->SetComNumber(0);
    }
}

void TfrmComPortSettings::btnApplyClick()
{
    TargetPort->SetOpen(false);
    TargetPort->SetBaud(StrToInt(cbxBaud->currentText().toStdString()));
    TargetPort->SetParityOrdinal(Paritys->ItemIndex());
    TargetPort->SetDataBits(rtl::ToWord(rtl::Sub(8, Databits->ItemIndex())));
    TargetPort->SetStopBits(rtl::ToWord(rtl::Add(Stopbits->ItemIndex(), 1)));
    TargetPort->SetDTR(rgrDTR->ItemIndex() == 0);
    TargetPort->SetRTS(rgrRTS->ItemIndex() == 0);

    THWFlowOptionSet hardware = 0;
    if (DTRRTS->isChecked())
        hardware |= HWFlowBit(hwfUseDTR) | HWFlowBit(hwfRequireDSR);
    if (RTSCTS->isChecked())
        hardware |= HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS);
    TargetPort->SetHWFlowOptions(hardware);

    const bool transmit = SoftwareXmit->isChecked();
    const bool receive = SoftwareRcv->isChecked();
    TargetPort->SetSWFlowOptions(transmit && receive ? swfBoth
                                     : transmit      ? swfTransmit
                                     : receive       ? swfReceive
                                                     : swfNone);

    int32_t code = 0;
    if (TryStrToInt(Edit1->text().toStdString(), code))
        TargetPort->SetXOnChar(uint8_t(code & 0xFF));
    if (TryStrToInt(Edit2->text().toStdString(), code))
        TargetPort->SetXOffChar(uint8_t(code & 0xFF));

    TargetPort->SetTraceName(forms::FileNameBytes(fedTraceFileName->FileName()));
    TargetPort->SetLogName(forms::FileNameBytes(fedLogFileName->FileName()));

    StateLogging();
    StateTracing();

    try {
        TargetPort->SetOpen(true);
    } catch (...) {
        forms::ShowMessageBox(rtl::MessageKind::Error,
                              "Порт Com" + IntToStr(TargetPort->ComNumber()) +
                                  " открыть не удалось! Изменить установки?");
    }
}

void TfrmComPortSettings::ModeClick(const TTrafficPane& pane)
{
    const int32_t size = StrToInt(pane.Size->text().toStdString());
    const std::string fileName = forms::FileNameBytes(pane.FileName->FileName());
    if (!fileName.empty()) {
        switch (pane.Mode->ItemIndex()) {
        case 0: (TargetPort->*pane.SetState)(tlOff); break;
        case 1:
            if (size < 0)
                throw ERangeError();
            (TargetPort->*pane.SetBufferSize)(uint32_t(size));
            (TargetPort->*pane.SetName)(fileName);
            (TargetPort->*pane.SetState)(tlOn);
            break;
        case 2: (TargetPort->*pane.SetState)(tlPause); break;
        default: break;
        }
    }
    ShowState(pane);
}

void TfrmComPortSettings::Command(const TTrafficPane& pane, TTraceLogState command)
{
    (TargetPort->*pane.SetName)(forms::FileNameBytes(pane.FileName->FileName()));
    (TargetPort->*pane.SetState)(command);
    ShowState(pane);
}

void TfrmComPortSettings::ShowState(const TTrafficPane& pane)
{
    const TTraceLogState state = (TargetPort->*pane.State)();
    if (state == tlOff || state == tlOn || state == tlPause) {
        pane.Mode->SetItemIndex(state == tlOff ? 0 : state == tlOn ? 1 : 2);
        for (QPushButton* button : {pane.Append, pane.Clear, pane.Dump})
            button->setEnabled(state != tlOff);
    }
    pane.Hex->setChecked((TargetPort->*pane.HexFlag)());
    pane.AllHex->setChecked((TargetPort->*pane.AllHexFlag)());
    pane.FileName->SetFileName(forms::FileNameFromBytes((TargetPort->*pane.Name)()));
    pane.Size->setText(QString::number((TargetPort->*pane.BufferSize)()));
}

void TfrmComPortSettings::rgrLogModeClick() { ModeClick(FLogPane); }
void TfrmComPortSettings::rgrTraceModeClick() { ModeClick(FTracePane); }
void TfrmComPortSettings::btnLogClearClick() { Command(FLogPane, tlClear); }
void TfrmComPortSettings::btnLogAppendClick() { Command(FLogPane, tlAppend); }
void TfrmComPortSettings::btnLogDumpClick() { Command(FLogPane, tlDump); }
void TfrmComPortSettings::btnTraceClearClick() { Command(FTracePane, tlClear); }
void TfrmComPortSettings::btnTraceAppendClick() { Command(FTracePane, tlAppend); }
void TfrmComPortSettings::btnTraceDumpClick() { Command(FTracePane, tlDump); }
void TfrmComPortSettings::cbLoggingHEXClick() { TargetPort->SetLogHex(cbLoggingHEX->isChecked()); }
void TfrmComPortSettings::cbLoggingAllHEXClick() { TargetPort->SetLogAllHex(cbLoggingAllHEX->isChecked()); }
void TfrmComPortSettings::cbTraceHEXClick() { TargetPort->SetTraceHex(cbTraceHEX->isChecked()); }
void TfrmComPortSettings::cbTraceAllHEXClick() { TargetPort->SetTraceAllHex(cbTraceAllHEX->isChecked()); }
void TfrmComPortSettings::StateLogging() { ShowState(FLogPane); }
void TfrmComPortSettings::StateTracing() { ShowState(FTracePane); }
void TfrmComPortSettings::CancelClick() { reject(); }
