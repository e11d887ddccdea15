/*
 * Builds the terminal window in its constructor and attaches it to a port looked up by name.
 * TerminalControl1 works on that port through VT100Emulator1, while StatusLightController1 shows
 * the state of the same port on eight lamps. The capture mode, capture file and font live in
 * TerminalControl1; the controls around it display and change them there. Order matters in the
 * constructor: the emulator comes before the page that uses it, the lamps before the controller is
 * given them, and the port before FormCreate switches both parts on. Closing goes through done,
 * which frees the controller while the window is still visible.
 */
#include "serial-dialogs/Terminal.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "comm/ComPort.h"
#include "forms/ComponentPath.h"
#include "forms/Dialogs.h"
#include "forms/Guarded.h"
#include "rtl/Guard.h"

// Resolved at run time by BindToPort, so renaming the main form or its port component breaks the
// link without a compile error.
const char* const TfrmTestTerminal::PortPath = "frmMain.ComPort1";

namespace {

// Lamp i starts at LampLeft + i * LampStep: TXD at 16, RXD at 64 and the eighth, BREAK, at 16 + 7
// * 48 = 352.
constexpr int LampStep = 48;
constexpr int LampLeft = 16;

using forms::Named;

} // namespace

TfrmTestTerminal::TfrmTestTerminal(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmTestTerminal"));
    setWindowTitle(QStringLiteral("Test tools"));
    // Changing the flags hides a widget that is already visible, so this belongs here, before the
    // first show.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);
    resize(897, 679);

    VT100Emulator1 = Named(new TVT100Emulator(this), "VT100Emulator1");
    VT100Emulator1->SetAnswerback(QStringLiteral("VT100term"));
    VT100Emulator1->SetDisplayUpperASCII(false);
    StatusLightController1 = Named(new TStatusLightController(this), "StatusLightController1");

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    tbsTerminal = Named(CreateTerminalPage(), "tbsTerminal");
    PageControl1->addTab(tbsTerminal, QStringLiteral("Terminal"));
    Panel1 = Named(CreateLampStrip(), "Panel1");
    StatusBar = Named(new TStatusBar(this), "StatusBar");
    StatusBar->AddPanel(50);
    // The last panel reaches the end of the bar, so a long port description shows whole.
    StatusBar->Panel(0)->setMaximumWidth(QWIDGETSIZE_MAX);
    // The part before each dot must match the name CreateTerminalPage gives the control. A
    // restored value replaces the default set there, such as the capture file TERMINAL.CAP.
    FormStorage1 = new TFormStorage(this);
    FormStorage1->StoredProps =
        QStringList{QStringLiteral("TerminalControl1.Capture"), QStringLiteral("TerminalControl1.CaptureFile"),
                    QStringLiteral("TerminalControl1.Font")};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(Panel1);
    layout->addWidget(StatusBar);

    // The controller takes the lamps in its own order, which differs from the left-to-right order
    // on the strip (TXD, RXD, CTS, DCD, DSR and so on). Rearranging the strip must not change this
    // list.
    StatusLightController1->Lights() = {aslCTS, aslDSR, aslDCD, aslRING, aslTXD, aslRXD, aslERROR, aslBREAK};
    // Has to precede FormCreate, which needs the port. If that raises, the constructor fails and
    // the caller never gets a window to show.
    BindToPort();
    FormCreate();
}

// The strip has no layout: lamps and labels sit at fixed positions in a panel 50 pixels high, the
// labels from 4 to 22 and the lamps from 24 down.
QFrame* TfrmTestTerminal::CreateLampStrip()
{
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setFixedHeight(50);
    // The five arrays run in parallel: index i selects the object name, label name, caption, lamp
    // field and label field of one lamp. Index 3, for example, gives aslDCD, Label4 and the
    // caption DCD. A new lamp needs an entry in each array and a higher loop bound.
    const char* const lampNames[] = {"aslTXD", "aslRXD",  "aslCTS",   "aslDCD",
                                     "aslDSR", "aslRING", "aslERROR", "aslBREAK"};
    const char* const labelNames[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8"};
    const char* const captions[] = {"TXD", "RXD", "CTS", "DCD", "DSR", "RING", "ERROR", "BREAK"};
    TStatusLight** lamps[] = {&aslTXD, &aslRXD, &aslCTS, &aslDCD, &aslDSR, &aslRING, &aslERROR, &aslBREAK};
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8};
    for (int i = 0; i < 8; ++i) {
        const int left = LampLeft + i * LampStep;
        auto* lamp = Named(new TStatusLight(panel), lampNames[i]);
        lamp->setGeometry(left, 24, TStatusLight::LampSize, TStatusLight::LampSize);
        lamp->SetLit(false);
        lamp->SetNotLitColor(Qt::gray);
        *lamps[i] = lamp;
        // Each label is centred over its lamp, as wide as one step.
        auto* label = Named(new QLabel(QLatin1String(captions[i]), panel), labelNames[i]);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        label->setGeometry(left + TStatusLight::LampSize / 2 - LampStep / 2, 4, LampStep, 18);
        *labels[i] = label;
    }
    return panel;
}

QWidget* TfrmTestTerminal::CreateTerminalPage()
{
    auto* page = new QWidget(this);

    ToolBar1 = Named(new QToolBar(page), "ToolBar1");
    btnEraseTerminal = Named(new QToolButton(ToolBar1), "btnEraseTerminal");
    btnEraseTerminal->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    btnEraseTerminal->setToolTip(QStringLiteral("Erase terminal"));
    btnTerminalFont = Named(new QToolButton(ToolBar1), "btnTerminalFont");
    btnTerminalFont->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    for (QToolButton* button : {btnEraseTerminal, btnTerminalFont}) {
        button->setFixedWidth(25);
        ToolBar1->addWidget(button);
    }

    TerminalControl1 = Named(new TTerminalControl(page), "TerminalControl1");
    TerminalControl1->SetEmulator(VT100Emulator1);
    TerminalControl1->SetCaptureFile(QStringLiteral("TERMINAL.CAP"));
    QPalette colours = TerminalControl1->palette();
    colours.setColor(QPalette::Window, Qt::black);
    TerminalControl1->setPalette(colours);
    // Stays disabled until FormCreate, when the port has been bound.
    TerminalControl1->setEnabled(false);

    Panel2 = Named(new QFrame(page), "Panel2");
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedHeight(42);
    Label9 = Named(new QLabel(QStringLiteral("Capture file name:"), Panel2), "Label9");
    fedCaptureFile = Named(new TFilenameEdit(Panel2), "fedCaptureFile");
    Label10 = Named(new QLabel(QStringLiteral("Capture mode:"), Panel2), "Label10");
    cbCaptureMode = Named(new QComboBox(Panel2), "cbCaptureMode");
    // The item order is a contract: UpdateCaptureControls and cbCaptureModeChange translate
    // between these positions and cmOff, cmOn and cmAppend.
    cbCaptureMode->addItems({QStringLiteral("OFF"), QStringLiteral("ON"), QStringLiteral("APPEND")});
    cbCaptureMode->setCurrentIndex(0);
    Label9->setBuddy(fedCaptureFile);
    Label10->setBuddy(cbCaptureMode);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->addWidget(Label9);
    bottom->addWidget(fedCaptureFile, 1);
    bottom->addSpacing(16);
    bottom->addWidget(Label10);
    bottom->addWidget(cbCaptureMode);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(TerminalControl1, 1);
    layout->addWidget(Panel2);

    forms::Connect(btnEraseTerminal, &QToolButton::clicked, this, [this] { btnEraseTerminalClick(); });
    forms::Connect(btnTerminalFont, &QToolButton::clicked, this, [this] { btnTerminalFontClick(); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so
    // UpdateCaptureControls can move the selection without setting the capture mode again.
    forms::Connect(cbCaptureMode, &QComboBox::activated, this, [this] { cbCaptureModeChange(); });
    fedCaptureFile->OnAfterDialog = [this](QString& name, bool& accepted) {
        fedCaptureFileAfterDialog(name, accepted);
    };
    return page;
}

// The cast yields null when the path finds nothing or finds something other than a TComPort. Both
// users then receive null, and the error surfaces in FormCreate.
void TfrmTestTerminal::BindToPort()
{
    auto* port = qobject_cast<TComPort*>(forms::FindComponentByPath(QLatin1String(PortPath)));
    TerminalControl1->SetComPort(port);
    StatusLightController1->SetComPort(port);
}

void TfrmTestTerminal::FormCreate()
{
    TerminalControl1->setEnabled(true);
    StatusLightController1->SetLightsMonitoring(true);
}

// A spontaneous show event comes from the window system, for instance when a minimized window is
// restored. FormShow is skipped for those and runs when the program itself shows the dialog.
void TfrmTestTerminal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form storage has restored the stored properties by now.
    if (!event->spontaneous())
        rtl::RunGuarded([this] { FormShow(); });
}

void TfrmTestTerminal::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer this key by rejecting the dialog. Accepting the event and returning
    // early keeps the window open and stops the key from travelling on to a parent.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmTestTerminal::FormShow() { UpdateCaptureControls(); }

// Copies from the terminal control to the page, never the other way. It runs when the window is
// shown, to pick up restored values, and after a new capture file has been set.
void TfrmTestTerminal::UpdateCaptureControls()
{
    fedCaptureFile->SetFileName(TerminalControl1->CaptureFile());
    switch (TerminalControl1->Capture()) {
    case cmOff: cbCaptureMode->setCurrentIndex(0); break;
    case cmOn: cbCaptureMode->setCurrentIndex(1); break;
    case cmAppend: cbCaptureMode->setCurrentIndex(2); break;
    }
}

// The reverse of the mapping in UpdateCaptureControls: index 2, APPEND, sets cmAppend. An index of
// -1, meaning no selection, leaves the mode alone.
void TfrmTestTerminal::cbCaptureModeChange()
{
    switch (cbCaptureMode->currentIndex()) {
    case 0: TerminalControl1->SetCapture(cmOff); break;
    case 1: TerminalControl1->SetCapture(cmOn); break;
    case 2: TerminalControl1->SetCapture(cmAppend); break;
    default: break;
    }
}

void TfrmTestTerminal::fedCaptureFileAfterDialog(QString& name, bool& /*accepted*/)
{
    // The name goes to the terminal control first and is then read back, so the field shows what
    // the control really holds.
    TerminalControl1->SetCaptureFile(name);
    UpdateCaptureControls();
}

void TfrmTestTerminal::btnEraseTerminalClick() { TerminalControl1->EraseTerminal(); }

void TfrmTestTerminal::btnTerminalFontClick()
{
    // The dialog edits a local copy; unless it reports success, the terminal keeps its present
    // font.
    QFont font = TerminalControl1->Font();
    if (forms::ExecuteFontDialog(this, font, true))
        TerminalControl1->SetFont(font);
}

// Clearing the pointer makes a repeated call harmless, since deleting null does nothing.
void TfrmTestTerminal::FormClose()
{
    delete StatusLightController1;
    StatusLightController1 = nullptr;
}

void TfrmTestTerminal::done(int result)
{
    // Every way the window closes ends here (its close box rejects the dialog).
    // The form storage writes the placement itself when the dialog finishes.
    if (isVisible())
        rtl::RunGuarded([this] { FormClose(); });
    // Must come last: it hides the window, so the isVisible test above would fail after it, and it
    // emits the finished signal.
    QDialog::done(result);
}
