#include "loader-common/LoaderMainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "comm/PortMap.h"
#include "forms/ActionLink.h"
#include "forms/Application.h"
#include "forms/ComponentPath.h"
#include "forms/Guarded.h"
#include "loader-common/PortDescription.h"
#include "loader-common/ProgramBody.h"
#include "rtl/Guard.h"
#include "serial-dialogs/Launchers.h"

using forms::Named;

namespace {

constexpr int DelayedInitInterval = 100;

// The window's font: the 8-point size of the form, in a face with Cyrillic glyphs for the
// labels, check boxes, tabs and buttons.
QFont LoaderWindowFont() { return QFont(QStringLiteral("DejaVu Sans"), 8); }

// BitBtn1's own glyph, an arrow into a chip: drawn so it needs no image file; the disabled
// state is derived by QIcon.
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

// Return or the keypad's Enter, without other modifiers, clicks the enabled default button;
// true when it did (the event is taken).
bool ClickDefaultButton(QKeyEvent* event, QPushButton* defaultButton)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter comes with the keypad modifier.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter || !plain || !defaultButton->isEnabled())
        return false;
    defaultButton->click();
    return true;
}

QAction* NewAction(QObject* list, const char* name, const char* caption)
{
    return Named(new QAction(QString::fromUtf8(caption), list), name);
}

} // namespace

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

TBusyCursor::TBusyCursor() { forms::SetCursor(forms::crHourGlass); }

TBusyCursor::~TBusyCursor() { forms::SetCursor(forms::crDefault); }

TLoaderMainWindow::TLoaderMainWindow(const TLoaderWindowVariant& variant, const QString& programPath, QWidget* parent)
    : QMainWindow(parent)
    , AES(std::make_unique<TRijndael>())
    , FVariant(variant)
    , FProgramPath(programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Varnel loader"));
    setFont(LoaderWindowFont());
    CreateComponents();
    TExchangeHooks hooks{*ComPort1, *Timer1,
                         [this](const std::string& text) { StatusBar->SetPanelText(1, QString::fromStdString(text)); },
                         [this] { ShowPortStatus(); }};
    FExchange = std::make_unique<TLoaderExchange>(FVariant.Exchange, std::move(hooks));
    ConnectHandlers();
}

TLoaderMainWindow::~TLoaderMainWindow() = default;

void TLoaderMainWindow::CreateComponents()
{
    FormStorage1 = new TFormStorage(this);
    FormStorage1->StoredProps =
        QStringList{"ComPort1.Baud",   "ComPort1.ComNumber", "ComPort1.DataBits", "ComPort1.DTR",
                    "ComPort1.Parity", "ComPort1.RTS",       "ComPort1.StopBits"} +
        FVariant.MoreStoredProps;

    // Panel 0 (300) the port description, panel 1 (50) the byte count and result.
    StatusBar = Named(new TStatusBar(this), "StatusBar");
    StatusBar->AddPanel(300);
    StatusBar->AddPanel(50);
    StatusBar->setFixedHeight(20);
    setStatusBar(StatusBar);

    AES->SetName("AES");

    ActionList1 = Named(new QObject(this), "ActionList1");
    actSetComPortOpt = NewAction(ActionList1, "actSetComPortOpt", FVariant.PortSettingsCaption);
    actTestTerminal = NewAction(ActionList1, "actTestTerminal", FVariant.TerminalCaption);
    actGenerateStream = NewAction(ActionList1, "actGenerateStream", FVariant.GenerateStreamCaption);
    actLoadToDevice = NewAction(ActionList1, "actLoadToDevice", FVariant.LoadToDeviceCaption);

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
}

QVBoxLayout* TLoaderMainWindow::CreateCentralColumn()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    return column;
}

QHBoxLayout* TLoaderMainWindow::CreateButtons(QWidget* parent)
{
    bbStart = Named(new QPushButton(parent), "bbStart");
    bbStart->setIcon(parent->style()->standardIcon(QStyle::SP_DialogYesButton));
    bbStart->setFixedWidth(FVariant.bbStartWidth);
    BitBtn1 = Named(new QPushButton(parent), "BitBtn1");
    BitBtn1->setIcon(LoadGlyph());
    BitBtn1->setFixedWidth(FVariant.BitBtn1Width);
    BitBtn2 = Named(new QPushButton(QString::fromUtf8("&Выход"), parent), "BitBtn2");
    BitBtn2->setIcon(parent->style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn2->setFixedWidth(90);
    forms::BindToAction(bbStart, actGenerateStream);
    forms::BindToAction(BitBtn1, actLoadToDevice);
    // A focused button takes Enter itself; otherwise the window passes it to BitBtn1.
    for (QPushButton* button : {bbStart, BitBtn1, BitBtn2})
        button->setAutoDefault(true);
    BitBtn1->setDefault(true);
    forms::Connect(BitBtn2, &QPushButton::clicked, this, [this] { close(); });

    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(bbStart);
    layout->addWidget(BitBtn1);
    layout->addStretch(1);
    layout->addWidget(BitBtn2);
    return layout;
}

void TLoaderMainWindow::ConnectHandlers()
{
    FormStorage1->OnRestorePlacement = [this] { FormStorage1RestorePlacement(); };
    // Panel 0 follows the port whatever opens or closes it: a load, the settings dialog's
    // Apply, a device unplugged.
    ComPort1->OnOpenClose = [this](TComPort*) { ShowPortStatus(); };
    forms::Connect(actGenerateStream, &QAction::triggered, this, [this] { actGenerateStreamExecute(); });
    forms::Connect(actLoadToDevice, &QAction::triggered, this, [this] { actLoadToDeviceExecute(); });
    forms::Connect(actSetComPortOpt, &QAction::triggered, this, [this] { actSetComPortOptExecute(); });
    forms::Connect(actTestTerminal, &QAction::triggered, this, [this] { actTestTerminalExecute(); });
}

void TLoaderMainWindow::FinishCreate()
{
    if (FVariant.DesignPosition)
        move(*FVariant.DesignPosition);
    resize(FVariant.DesignSize);
    FormCreate();
}

void TLoaderMainWindow::FormCreate()
{
    FFirstShow = true;
    // COM numbers may be pointed at devices in the settings file's [ComPorts] section.
    const QString settingsFile = MainSettingsFileName(FProgramPath);
    FormStorage1->SetIniFileName(settingsFile);
    SetPortMapFile(settingsFile.toStdString());
}

void TLoaderMainWindow::FormStorage1RestorePlacement()
{
    // Later restores (after the test terminal) arm nothing.
    if (!FFirstShow)
        return;
    FFirstShow = false;
    Timer1->OnTimer = [this] { DelayedInit(); };
    Timer1->SetEnabled(true);
}

void TLoaderMainWindow::DelayedInit()
{
    Timer1->OnTimer = nullptr;
    Timer1->SetEnabled(false);
    MakeImageReader();
    ShowPortStatus();
}

void TLoaderMainWindow::ShowPortStatus()
{
    std::string text;
    PortDescription(*ComPort1, text);
    StatusBar->SetPanelText(0, QString::fromStdString(text));
}

void TLoaderMainWindow::FormClose()
{
    ComPort1->SetOpen(false);
    ComPort1->OnTriggerAvail = nullptr;
    FreeImageReader();
}

void TLoaderMainWindow::closeEvent(QCloseEvent* event)
{
    rtl::RunGuarded([this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

void TLoaderMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (!ClickDefaultButton(event, BitBtn1))
        QMainWindow::keyPressEvent(event);
}

void TLoaderMainWindow::SendNextPacket() { FExchange->SendNextPacket(); }

void TLoaderMainWindow::StartAnswerTimeout() { FExchange->StartAnswerTimeout(); }

void TLoaderMainWindow::AnswerTimeout() { FExchange->AnswerTimeout(); }

void TLoaderMainWindow::ComPortTriggerAvail(TComPort* CP, uint16_t Count) { FExchange->ComPortTriggerAvail(CP, Count); }

// A load waiting for the device's answer is stopped first, with its message: "Apply" closes
// and reopens the port, which loses the answer.
void TLoaderMainWindow::actSetComPortOptExecute()
{
    FExchange->StopForPortUser("the port settings dialog");
    RunComPortSettings(this, *ComPort1, [this] { ShowPortStatus(); });
}

// The test terminal over the window, which hides meanwhile. A load waiting for the device's
// answer is stopped first, with its message: the terminal takes the port's data. Shown again,
// the window keeps what the user set before: its form storage would otherwise put the settings
// file's older values (file names, check boxes, the port's line settings) in their place
// unseen, and the next load would program the device with them. Then the window's answer
// handler is hooked again, also when the terminal fails.
void TLoaderMainWindow::actTestTerminalExecute()
{
    const QString portDescription = StatusBar->PanelText(0);
    FExchange->StopForPortUser("the test terminal");
    FormStorage1->Active = false;
    RunTestTerminal(this, *ComPort1, portDescription, [this] {
        FormStorage1->Active = true;
        ComPort1->OnTriggerAvail = [this](TComPort* CP, uint16_t Count) { ComPortTriggerAvail(CP, Count); };
    });
}
