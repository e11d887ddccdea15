#include "loader-common/MainWindowParts.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include "comm/ComPort.h"
#include "comm/PortMap.h"
#include "forms/ActionLink.h"
#include "forms/Application.h"
#include "forms/ComponentPath.h"
#include "forms/FormStorage.h"
#include "forms/StatusBar.h"
#include "forms/Timer.h"
#include "loader-common/PortDescription.h"
#include "loader-common/ProgramBody.h"
#include "serial-dialogs/Launchers.h"

using forms::Named;

QFont LoaderWindowFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 8);
}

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

// Drawn so it needs no image file; the disabled state is derived by QIcon.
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

QHBoxLayout* NewLoaderButtons(QWidget* parent, QAction* actGenerateStream, QAction* actLoadToDevice,
                              QPushButton*& bbStart, int bbStartWidth, QPushButton*& BitBtn1, int BitBtn1Width,
                              QPushButton*& BitBtn2)
{
    bbStart = Named(new QPushButton(parent), "bbStart");
    bbStart->setIcon(parent->style()->standardIcon(QStyle::SP_DialogYesButton));
    bbStart->setFixedWidth(bbStartWidth);
    BitBtn1 = Named(new QPushButton(parent), "BitBtn1");
    BitBtn1->setIcon(LoadGlyph());
    BitBtn1->setFixedWidth(BitBtn1Width);
    BitBtn2 = Named(new QPushButton(QString::fromUtf8("&Выход"), parent), "BitBtn2");
    BitBtn2->setIcon(parent->style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn2->setFixedWidth(90);
    forms::BindToAction(bbStart, actGenerateStream);
    forms::BindToAction(BitBtn1, actLoadToDevice);
    // A focused button takes Enter itself; otherwise the window passes it to BitBtn1.
    for (QPushButton* button : {bbStart, BitBtn1, BitBtn2})
        button->setAutoDefault(true);
    BitBtn1->setDefault(true);

    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(bbStart);
    layout->addWidget(BitBtn1);
    layout->addStretch(1);
    layout->addWidget(BitBtn2);
    return layout;
}

TBusyCursor::TBusyCursor() { forms::SetCursor(forms::crHourGlass); }

TBusyCursor::~TBusyCursor() { forms::SetCursor(forms::crDefault); }

TComPort* NewLoaderComPort(QObject* owner)
{
    auto* port = new TComPort(owner, QStringLiteral("ComPort1"));
    port->SetBaud(57600);
    port->SetAutoOpen(false);
    port->SetTraceName("COMPORT.TRC");
    port->SetLogName("COMPORT.LOG");
    return port;
}

TStatusBar* NewLoaderStatusBar(QMainWindow* window)
{
    auto* statusBar = Named(new TStatusBar(window), "StatusBar");
    statusBar->AddPanel(300);
    statusBar->AddPanel(50);
    statusBar->setFixedHeight(20);
    window->setStatusBar(statusBar);
    return statusBar;
}

QMenuBar* NewLoaderMenu(QMainWindow* window, QAction* actSetComPortOpt, QAction* actTestTerminal,
                        QAction*& actSetComPortOpt1, QAction*& actTestTerminal1)
{
    auto* menu = Named(new QMenuBar(window), "MainMenu1");
    actSetComPortOpt1 = Named(new QAction(menu), "actSetComPortOpt1");
    actTestTerminal1 = Named(new QAction(menu), "actTestTerminal1");
    forms::BindToAction(actSetComPortOpt1, actSetComPortOpt);
    forms::BindToAction(actTestTerminal1, actTestTerminal);
    menu->addAction(actSetComPortOpt1);
    menu->addAction(actTestTerminal1);
    window->setMenuBar(menu);
    return menu;
}

void UseMainSettingsFile(TFormStorage& storage, const QString& programPath)
{
    const QString settingsFile = MainSettingsFileName(programPath);
    storage.SetIniFileName(settingsFile);
    SetPortMapFile(settingsFile.toStdString());
}

void RunMainWindowTerminal(QMainWindow* window, TFormStorage& storage, TComPort& port, TLoaderExchange& exchange,
                           const QString& portDescription, const std::function<void()>& attachTriggerAvail)
{
    exchange.StopForPortUser("the test terminal");
    storage.Active = false;
    RunTestTerminal(window, port, portDescription, [&] {
        storage.Active = true;
        attachTriggerAvail();
    });
}

void RunMainWindowPortSettings(QMainWindow* window, TComPort& port, TLoaderExchange& exchange,
                               const std::function<void()>& showPortStatus)
{
    exchange.StopForPortUser("the port settings dialog");
    RunComPortSettings(window, port, showPortStatus);
}

void ShowPortDescription(TStatusBar& statusBar, const TComPort& port)
{
    std::string text;
    PortDescription(port, text);
    statusBar.SetPanelText(0, QString::fromStdString(text));
}

std::unique_ptr<TLoaderExchange> NewLoaderExchange(const TExchangeVariant& variant, TComPort& port,
                                                   TTimer& answerTimer, TStatusBar& statusBar,
                                                   std::function<void()> showPortStatus)
{
    TExchangeHooks hooks{port, answerTimer,
                         [&statusBar](const std::string& text) { statusBar.SetPanelText(1, QString::fromStdString(text)); },
                         std::move(showPortStatus)};
    return std::make_unique<TLoaderExchange>(variant, std::move(hooks));
}
