/*
 * Drives the serial port settings dialog against a port object whose COM7 is a pseudo terminal,
 * and checks both directions: what the controls show after a port is attached, and what reaches
 * the port when they are used. The dialog reads the port when it is attached, so tests prepare the
 * port first and type into the dialog afterwards. Picking a port, the mode groups, the hex boxes
 * and the file commands act at once, while the line settings wait for Apply. Message boxes are
 * collected by a recorder, and their texts are compared.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DialogTestSupport.h"
#include "comm/ComPort.h"
#include "forms/DialogRecorder.h"
#include "serial-dialogs/ComPortSettings.h"
#include "serial-dialogs/Launchers.h"

namespace {

constexpr uint16_t PtyCom = 7;
// Mapped to a path that does not exist, so opening it fails and the port list leaves it out.
constexpr uint16_t MissingCom = 8;
const QString PtyItem = QStringLiteral("Direct to COM7");

// "caption: item|item|...", as the user reads the group.
QString RadioTexts(const TRadioGroup* group)
{
    QStringList items;
    for (int i = 0; i < group->Count(); ++i)
        items << group->Item(i)->text();
    return group->title() + QLatin1String(": ") + items.join(QLatin1Char('|'));
}

// Members are destroyed in reverse order of declaration, so the dialog, declared last, goes before
// the recorder, the main window and the link. TearDown drops it even earlier, so that the port is
// closed with no dialog attached to it.
class ComPortSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(link.Ready());
        mainWindow.setObjectName(QStringLiteral("frmMain"));
        // What the main window's form gives its port.
        port->SetBaud(57600);
        port->SetAutoOpen(false);
        // Both names serve as marks: tests that act on one side expect the other side's name to be
        // unchanged.
        port->SetTraceName("COMPORT.TRC");
        port->SetLogName("COMPORT.LOG");
    }

    void TearDown() override
    {
        dialog.reset();
        port->SetOpen(false);
    }

    // Builds a new dialog, reads the port into it and shows it. A second call replaces the first
    // dialog, so the reference returned is valid only until the next call or TearDown.
    TfrmComPortSettings& Attach()
    {
        dialog = std::make_unique<TfrmComPortSettings>(&mainWindow);
        dialog->AttachPort(port);
        dialog->show();
        return *dialog;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : boxes.Messages)
            texts.push_back(message.Text);
        return texts;
    }

    TPtyLink link{PtyCom, {{MissingCom, "/nonexistent/ostrem-tty"}}};
    QWidget mainWindow;
    TComPort* port = new TComPort(&mainWindow, QStringLiteral("ComPort1"));
    forms::TDialogRecorder boxes;
    std::unique_ptr<TfrmComPortSettings> dialog;
};

TEST_F(ComPortSettingsTest, FirstOpeningShowsTheComponentDefaults)
{
    TfrmComPortSettings& d = Attach();

    EXPECT_EQ(d.PortComboBox->currentIndex(), -1);
    EXPECT_EQ(d.PortComboBox->currentText(), QString());
    EXPECT_EQ(d.cbxBaud->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(d.Paritys->ItemIndex(), 0);
    EXPECT_EQ(d.Databits->ItemIndex(), 0);
    EXPECT_EQ(d.Stopbits->ItemIndex(), 0);
    EXPECT_EQ(d.rgrDTR->ItemIndex(), 0);
    EXPECT_EQ(d.rgrRTS->ItemIndex(), 0);
    // The form checks RTS/CTS; the port, with no flow control, clears it.
    EXPECT_FALSE(d.RTSCTS->isChecked());
    EXPECT_FALSE(d.DTRRTS->isChecked());
    EXPECT_FALSE(d.SoftwareXmit->isChecked());
    EXPECT_FALSE(d.SoftwareRcv->isChecked());
    EXPECT_EQ(d.Edit1->text(), QStringLiteral("17"));
    EXPECT_EQ(d.Edit2->text(), QStringLiteral("19"));
    EXPECT_EQ(d.rgrLogMode->ItemIndex(), 0);
    EXPECT_EQ(d.rgrTraceMode->ItemIndex(), 0);
    // The commands of each side are enabled by that side's mode, and both sides start at Off.
    for (QPushButton* command :
         {d.btnLogClear, d.btnLogAppend, d.btnLogDump, d.btnTraceClear, d.btnTraceAppend, d.btnTraceDump})
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_TRUE(d.cbLoggingHEX->isChecked());
    EXPECT_FALSE(d.cbLoggingAllHEX->isChecked());
    EXPECT_TRUE(d.cbTraceHEX->isChecked());
    EXPECT_FALSE(d.cbTraceAllHEX->isChecked());
    EXPECT_EQ(d.fedLogFileName->FileName(), QStringLiteral("COMPORT.LOG"));
    EXPECT_EQ(d.fedTraceFileName->FileName(), QStringLiteral("COMPORT.TRC"));
    EXPECT_EQ(d.edLogSize->text(), QStringLiteral("10000"));
    EXPECT_EQ(d.edTraceSize->text(), QStringLiteral("10000"));
    EXPECT_TRUE(boxes.Messages.empty());
}

// Texts are compared to the letter, spelling and double blanks included: the DTR group has one
// blank in "+12V log.0" where the RTS group has two. A changed caption fails here even when it
// looks the same on screen.
TEST_F(ComPortSettingsTest, CaptionsAndItemsReadExactly)
{
    TfrmComPortSettings& d = Attach();
    QStringList speeds;
    for (int i = 0; i < d.cbxBaud->count(); ++i)
        speeds << d.cbxBaud->itemText(i);
    // Blanks inside the texts count.
    const std::pair<QString, const char*> texts[] = {
        {d.windowTitle(), "Com Port Options"},
        {d.Comports->title(), "Port"},
        {d.GroupBox1->title(), "Speed"},
        {speeds.join(QLatin1Char('|')), "300|600|1200|2400|4800|9600|38400|57600|115200"},
        {RadioTexts(d.Paritys), "Parity: None|Odd|Even|\"1\"|\"0\""},
        {RadioTexts(d.Databits), "Bit count: 8|7|6|5"},
        {RadioTexts(d.Stopbits), "Stop bit: 1|2"},
        {RadioTexts(d.rgrDTR), "Signal DTR: +12V log.0|-12V  log.1"},
        {RadioTexts(d.rgrRTS), "Signal RTS: +12V  log.0|-12V  log.1"},
        {d.FlowControlBox->title(), "Flow control"},
        {d.DTRRTS->text(), "DTR/DSR"},
        {d.RTSCTS->text(), "RTS/CTS"},
        {d.SoftwareXmit->text(), "Progr. transmit control"},
        {d.SoftwareRcv->text(), "Progr. receive control"},
        {d.Label1->text(), "Simbol Xon"},
        {d.Label2->text(), "Simbol Xoff"},
        {d.GroupBox2->title(), "Loging"},
        {d.Label3->text(), "File name:"},
        {d.Label4->text(), "Log size:"},
        {RadioTexts(d.rgrLogMode), "Mode: Off|On|Pause"},
        {d.cbLoggingHEX->text(), "Logging HEX"},
        {d.cbLoggingAllHEX->text(), "Logging All HEX"},
        {d.GroupBox3->title(), "Tracing"},
        {d.Label5->text(), "File name:"},
        {d.Label6->text(), "Buf size:"},
        {RadioTexts(d.rgrTraceMode), "Mode: Off|On|Pause"},
        {d.cbTraceHEX->text(), "Trace HEX"},
        {d.cbTraceAllHEX->text(), "Trace All HEX"},
        {d.btnLogClear->text() + d.btnLogAppend->text() + d.btnLogDump->text(), "ClearAppendDump"},
        {d.btnTraceClear->text() + d.btnTraceAppend->text() + d.btnTraceDump->text(), "ClearAppendDump"},
        {d.btnApply->text(), "Apply"},
        {d.btnOK->text(), "OK"},
        {d.btnCancel->text(), "Cancel"},
    };
    for (const auto& [shown, expected] : texts)
        EXPECT_EQ(shown.toStdString(), expected);
    // Each character label names the field beside it; Xoff comes first on the line.
    EXPECT_EQ(d.Label1->buddy(), d.Edit1);
    EXPECT_EQ(d.Label2->buddy(), d.Edit2);
    EXPECT_LT(d.Label2->x(), d.Edit2->x());
    EXPECT_LT(d.Edit2->x(), d.Label1->x());
    EXPECT_LT(d.Label1->x(), d.Edit1->x());
    for (QPushButton* button : {d.btnApply, d.btnOK, d.btnCancel})
        EXPECT_TRUE(button->font().bold()) << button->text().toStdString();
}

TEST_F(ComPortSettingsTest, EveryTextShowsWholeInTheFixedSizeDialog)
{
    // Three digits are the widest a code of one byte can need. Set before Attach, because the
    // dialog copies the codes when the port is attached.
    port->SetXOnChar(255);
    port->SetXOffChar(200);
    TfrmComPortSettings& d = Attach();

    EXPECT_EQ(d.size(), QSize(585, 537));
    EXPECT_EQ(SqueezedWidgets(&d), std::vector<std::string>{});
    for (QLineEdit* code : {d.Edit1, d.Edit2}) {
        SCOPED_TRACE(code->objectName().toStdString());
        // What is left for the text is the width less the frame and the 2 pixels on both sides: a
        // field 40 wide with a frame of 2 has 40 - 4 - 4 = 32 pixels.
        const int frame = code->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, code);
        // QLineEdit keeps 2 pixels between its frame and its text.
        EXPECT_GE(code->width() - 2 * frame - 4, code->fontMetrics().horizontalAdvance(code->text()))
            << code->text().toStdString();
    }
}

TEST_F(ComPortSettingsTest, TraceControlsActOnTheTraceAlone)
{
    TfrmComPortSettings& d = Attach();
    const QString file = link.TempFile(QStringLiteral("traffic.trc"));
    d.fedTraceFileName->SetFileName(file);
    d.edTraceSize->setText(QStringLiteral("5000"));
    d.edLogSize->setText(QStringLiteral("7000"));

    // Item 1 is On in the order Off, On, Pause. Choosing it takes the file name and size typed for
    // the trace along, with no Apply.
    d.rgrTraceMode->Item(1)->click();

    EXPECT_EQ(port->Tracing(), tlOn);
    EXPECT_EQ(port->TraceSize(), 5000u);
    EXPECT_EQ(port->TraceName(), file.toStdString());
    EXPECT_EQ(port->Logging(), tlOff);
    EXPECT_EQ(port->LogSize(), 10000u);
    EXPECT_EQ(port->LogName(), "COMPORT.LOG");
    EXPECT_EQ(d.rgrTraceMode->ItemIndex(), 1);
    EXPECT_EQ(d.rgrLogMode->ItemIndex(), 0);
    for (QPushButton* command : {d.btnTraceClear, d.btnTraceAppend, d.btnTraceDump})
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    for (QPushButton* command : {d.btnLogClear, d.btnLogAppend, d.btnLogDump})
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    // Only the trace side was refreshed: the log's typed size is still there.
    EXPECT_EQ(d.edLogSize->text(), QStringLiteral("7000"));

    d.cbTraceAllHEX->click();
    EXPECT_TRUE(port->TraceAllHex());
    EXPECT_FALSE(port->LogAllHex());

    // A command writes the name to the port first even when it is empty, and leaves the mode as it
    // was.
    d.fedTraceFileName->SetText(QString());
    d.btnTraceClear->click();
    EXPECT_EQ(port->TraceName(), "");
    EXPECT_EQ(port->LogName(), "COMPORT.LOG");
    EXPECT_EQ(port->Tracing(), tlOn);
    EXPECT_TRUE(boxes.Messages.empty());
}

TEST_F(ComPortSettingsTest, ControlsFollowThePortSettings)
{
    // The numbers are item indexes, not port values, and -1 means that no item is chosen. Data
    // bits are listed as 8, 7, 6, 5, so 7 bits is index 1 and 5 bits index 3. For DTR and RTS, 0
    // is on and 1 is off. An empty portItem means that no port is shown.
    struct Case {
        const char* name;
        std::function<void(TComPort&)> setUp;
        QString portItem;
        int parity, dataBits, stopBits, dtr, rts;
        bool dtrDsr, rtsCts, softXmit, softRcv;
    };
    const Case cases[] = {
        {"restored from the settings file",
         [](TComPort& p) {
             p.SetComNumber(PtyCom);
             p.SetBaud(115200);
             p.SetParity(pEven);
             p.SetDataBits(7);
             p.SetStopBits(2);
             p.SetDTR(false);
         },
         PtyItem, 2, 1, 1, 1, 0, false, false, false, false},
        {"mark parity, five bits, both flow kinds",
         [](TComPort& p) {
             p.SetComNumber(PtyCom);
             p.SetParity(pMark);
             p.SetDataBits(5);
             p.SetRTS(false);
             p.SetHWFlowOptions(HWFlowBit(hwfUseDTR) | HWFlowBit(hwfRequireDSR));
             p.SetSWFlowOptions(swfTransmit);
         },
         PtyItem, 3, 3, 0, 0, 1, true, false, true, false},
        {"space parity, receive and RTS flow",
         [](TComPort& p) {
             p.SetParity(pSpace);
             // One of the two RTS/CTS flags is enough to tick the box, while Apply writes both of
             // them for a ticked box.
             p.SetHWFlowOptions(HWFlowBit(hwfUseRTS));
             p.SetSWFlowOptions(swfBoth);
         },
         QString(), 4, 0, 0, 0, 0, false, true, true, true},
        {"TAPI mode on selects no port",
         [](TComPort& p) {
             // The number alone would select COM7, as in the first case; with TAPI mode on it must
             // not.
             p.SetComNumber(PtyCom);
             p.SetTapiMode(tmOn);
         },
         QString(), 0, 0, 0, 0, 0, false, false, false, false},
        {"a port number that is not listed", [](TComPort& p) { p.SetComNumber(MissingCom); }, QString(), 0, 0, 0, 0, 0,
         false, false, false, false},
        {"sizes outside the items: too many bits selects none, too few the last",
         [](TComPort& p) {
             // Nine bits lie before the first item, 8, and select none, while three stop bits lie
             // past the last item, 2, and select it. The next case is the mirror: 4 bits give the
             // last item, index 3, and 0 stop bits give none.
             p.SetDataBits(9);
             p.SetStopBits(3);
         },
         QString(), 0, -1, 1, 0, 0, false, false, false, false},
        {"no stop bits selects none",
         [](TComPort& p) {
             p.SetDataBits(4);
             p.SetStopBits(0);
         },
         QString(), 0, 3, -1, 0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh port and dialog for each case, so no setting carries over. The dialog is declared
        // after the port and so is destroyed before it.
        TComPort fresh(&mainWindow, QStringLiteral("Fresh"));
        fresh.SetBaud(57600);
        c.setUp(fresh);
        TfrmComPortSettings d(&mainWindow);
        d.AttachPort(&fresh);
        EXPECT_EQ(d.PortComboBox->currentText(), c.portItem);
        EXPECT_EQ(d.cbxBaud->currentText(), QString::number(fresh.Baud()));
        EXPECT_EQ(d.Paritys->ItemIndex(), c.parity);
        EXPECT_EQ(d.Databits->ItemIndex(), c.dataBits);
        EXPECT_EQ(d.Stopbits->ItemIndex(), c.stopBits);
        EXPECT_EQ(d.rgrDTR->ItemIndex(), c.dtr);
        EXPECT_EQ(d.rgrRTS->ItemIndex(), c.rts);
        EXPECT_EQ(d.DTRRTS->isChecked(), c.dtrDsr);
        EXPECT_EQ(d.RTSCTS->isChecked(), c.rtsCts);
        EXPECT_EQ(d.SoftwareXmit->isChecked(), c.softXmit);
        EXPECT_EQ(d.SoftwareRcv->isChecked(), c.softRcv);
    }
}

TEST_F(ComPortSettingsTest, PortListHoldsTheMappedTerminalAlsoWhileThisProgramHoldsIt)
{
    // A port that this program already holds may look busy to a probe, yet it must stay in the
    // list and be selected.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held open" : "closed");
        port->SetComNumber(PtyCom);
        port->SetOpen(held);
        ASSERT_EQ(port->Open(), held);
        TfrmComPortSettings& d = Attach();
        EXPECT_GE(d.PortComboBox->findText(PtyItem), 0);
        EXPECT_EQ(d.PortComboBox->currentText(), PtyItem);
        EXPECT_LT(d.PortComboBox->findText(QStringLiteral("Direct to COM8")), 0);
        // Listing probes the ports but leaves this one as it was.
        EXPECT_EQ(port->Open(), held);
    }
}

TEST_F(ComPortSettingsTest, PickingAPortWritesItAtOnceAndTypingOverItClearsIt)
{
    TfrmComPortSettings& d = Attach();
    const int item = d.PortComboBox->findText(PtyItem);
    ASSERT_GE(item, 0);

    // Setting the index from code does not emit activated, which Qt sends for a user's choice, so
    // the test emits it itself.
    d.PortComboBox->setCurrentIndex(item);
    emit d.PortComboBox->activated(item);
    EXPECT_EQ(port->TapiMode(), tmOff);
    EXPECT_EQ(port->ComNumber(), PtyCom);
    EXPECT_FALSE(port->Open());

    // Text typed over the item no longer names a listed port, so the choice is taken back at once:
    // the number becomes 0 and the TAPI mode tmAuto.
    QTest::keyClicks(d.PortComboBox->lineEdit(), QStringLiteral("9"));
    EXPECT_EQ(port->TapiMode(), tmAuto);
    EXPECT_EQ(port->ComNumber(), 0);

    port->SetComNumber(PtyCom);
    d.PortComboBox->setCurrentIndex(-1);
    d.PortComboBoxChange();
    EXPECT_EQ(port->TapiMode(), tmAuto);
    EXPECT_EQ(port->ComNumber(), 0);
    EXPECT_TRUE(boxes.Messages.empty());
}

TEST_F(ComPortSettingsTest, ApplyWritesTheLineSettingsAndReopensThePort)
{
    port->SetComNumber(PtyCom);
    TfrmComPortSettings& d = Attach();
    d.cbxBaud->setEditText(QStringLiteral("19200"));
    // Indexes again: 2 is Even, 1 is 7 data bits, 1 is 2 stop bits, and 1 for DTR means off. The
    // port values checked after Apply are these translated back.
    d.Paritys->SetItemIndex(2);
    d.Databits->SetItemIndex(1);
    d.Stopbits->SetItemIndex(1);
    d.rgrDTR->SetItemIndex(1);
    d.rgrRTS->SetItemIndex(0);
    d.DTRRTS->setChecked(true);
    d.RTSCTS->setChecked(true);
    d.SoftwareRcv->setChecked(true);
    d.Edit2->setText(QStringLiteral("20"));
    d.fedTraceFileName->SetFileName(link.TempFile(QStringLiteral("port trace.trc")));
    d.fedLogFileName->SetFileName(link.TempFile(QStringLiteral("port.log")));
    d.edLogSize->setText(QStringLiteral("5000"));

    d.btnApply->click();

    EXPECT_TRUE(boxes.Messages.empty()) << (boxes.Messages.empty() ? "" : boxes.Messages[0].Text);
    EXPECT_TRUE(port->Open());
    EXPECT_EQ(port->Baud(), 19200);
    EXPECT_EQ(port->Parity(), pEven);
    EXPECT_EQ(port->DataBits(), 7);
    EXPECT_EQ(port->StopBits(), 2);
    EXPECT_FALSE(port->DTR());
    EXPECT_TRUE(port->RTS());
    // Each ticked box sets both flags of its pair, the one for using a line and the one for
    // requiring its partner.
    EXPECT_EQ(port->HWFlowOptions(),
              HWFlowBit(hwfUseDTR) | HWFlowBit(hwfRequireDSR) | HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS));
    EXPECT_EQ(port->SWFlowOptions(), swfReceive);
    EXPECT_EQ(port->XOnChar(), 17);
    EXPECT_EQ(port->XOffChar(), 20);
    EXPECT_EQ(port->TraceName(), link.TempFile(QStringLiteral("port trace.trc")).toStdString());
    EXPECT_EQ(port->LogName(), link.TempFile(QStringLiteral("port.log")).toStdString());
    // A size typed but not taken by a mode choice is replaced by the port's.
    EXPECT_EQ(d.edLogSize->text(), QStringLiteral("10000"));
    EXPECT_EQ(port->TapiMode(), tmAuto);
    EXPECT_EQ(port->ComNumber(), PtyCom);
}

TEST_F(ComPortSettingsTest, ApplyThatCannotOpenNamesThePortAndLeavesItClosed)
{
    port->SetComNumber(MissingCom);
    TfrmComPortSettings& d = Attach();
    d.cbxBaud->setEditText(QStringLiteral("4800"));

    d.btnApply->click();
    d.btnApply->click();

    // In English: Port Com8 could not be opened! Change the settings?
    const std::string expected = "Порт Com8 открыть не удалось! Изменить установки?";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(boxes.Messages.at(0).Kind, rtl::MessageKind::Error);
    EXPECT_FALSE(port->Open());
    // The new speed has reached the port and stays there, although the opening failed.
    EXPECT_EQ(port->Baud(), 4800);
    EXPECT_TRUE(d.isVisible());
}

// Shows the order inside Apply: the port is closed first, then the speed is converted, and the
// failed conversion ends the rest. So the parity, the Xon code and the log name typed into the
// dialog do not reach the port, and it is not opened again.
TEST_F(ComPortSettingsTest, SpeedThatIsNoNumberStopsApplyWithThePortClosed)
{
    port->SetComNumber(PtyCom);
    port->SetOpen(true);
    port->SetXOnChar(5);
    TfrmComPortSettings& d = Attach();
    d.cbxBaud->setEditText(QStringLiteral("fast"));
    d.Paritys->SetItemIndex(1);
    d.Edit1->setText(QStringLiteral("7"));
    d.fedLogFileName->SetFileName(QStringLiteral("other.log"));

    d.btnApply->click();

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"'fast' is not a valid integer value"});
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->Baud(), 57600);
    EXPECT_EQ(port->Parity(), pNone);
    EXPECT_EQ(port->XOnChar(), 5);
    EXPECT_EQ(port->LogName(), "COMPORT.LOG");
}

// A valid number is cut to its low 8 bits: 300 is 0x12C, which leaves 0x2C, or 44, and -1 leaves
// 255. Text that is no number is passed over without a message, unlike a bad speed, and the port
// keeps its character.
TEST_F(ComPortSettingsTest, XonTextTakesTheLowEightBitsOrLeavesTheCharacter)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"300", 44}, {"-1", 255}, {"$11", 17}, {"", 99}, {"1a", 99}, {" 0x41", 65}};
    port->SetComNumber(PtyCom);
    TfrmComPortSettings& d = Attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set again for each case, so a refused text shows as 99 and not as the result of the case
        // before.
        port->SetXOnChar(99);
        d.Edit1->setText(QString::fromLatin1(c.text));
        d.btnApply->click();
        EXPECT_EQ(port->XOnChar(), c.expected);
        EXPECT_EQ(d.Edit1->text(), QString::fromLatin1(c.text));
    }
    EXPECT_TRUE(boxes.Messages.empty());
}

// On hands the typed name and size to the port and needs both to be right. Off does nothing
// without a name either, so logging goes on, and Pause does not look at the size.
TEST_F(ComPortSettingsTest, LogModeChoiceTakesEffectOnlyWithAFileNameAndAValidSize)
{
    struct Case {
        const char* name;
        bool startLogging;
        QString fileName;
        QString size;
        int click;
        TTraceLogState state;
        uint32_t logSize;
        // What the group shows afterwards, which can differ from the port's state: a bad size ends
        // the handling with a message, so the group stays on On while logging is still off and the
        // commands are disabled.
        int shownMode;
        bool commandsEnabled;
        std::vector<std::string> boxes;
    };
    const QString file = link.TempFile(QStringLiteral("traffic.log"));
    // Laid out by hand: one row a case.
    // clang-format off
    const Case cases[] = {
        {"On with a name and a size", false, file, QStringLiteral("5000"), 1, tlOn, 5000, 1, true, {}},
        {"On without a name springs back", false, QString(), QStringLiteral("5000"), 1, tlOff, 10000, 0, false, {}},
        {"Off without a name leaves logging on", true, QString(), QStringLiteral("10000"), 0, tlOn, 10000, 1, true,
         {}},
        {"Pause", true, file, QStringLiteral("10000"), 2, tlPause, 10000, 2, true, {}},
        {"Off", true, file, QStringLiteral("10000"), 0, tlOff, 10000, 0, false, {}},
        {"a size that is no number", false, file, QStringLiteral("12x"), 1, tlOff, 10000, 1, false,
         {"'12x' is not a valid integer value"}},
        {"a negative size with On", false, file, QStringLiteral("-5"), 1, tlOff, 10000, 1, false,
         {"Range check error"}},
        {"a negative size is no matter for Pause", true, file, QStringLiteral("-5"), 2, tlPause, 10000, 2, true, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so the messages of the case before must go first.
        boxes.Messages.clear();
        TComPort fresh(&mainWindow, QStringLiteral("Fresh"));
        fresh.SetLogName("COMPORT.LOG");
        // Done before the dialog is attached, so the group starts at On and a click on Off or
        // Pause is a real change.
        if (c.startLogging)
            fresh.SetLogging(tlOn);
        TfrmComPortSettings d(&mainWindow);
        d.AttachPort(&fresh);
        d.fedLogFileName->SetFileName(c.fileName);
        d.edLogSize->setText(c.size);

        d.rgrLogMode->Item(c.click)->click();

        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(fresh.Logging(), c.state);
        EXPECT_EQ(fresh.LogSize(), c.logSize);
        // A size of 5000 in the port occurs only where On was accepted, so it also tells whether
        // the typed name was taken; Off and Pause leave COMPORT.LOG in place.
        EXPECT_EQ(fresh.LogName(), c.logSize == 5000 ? file.toStdString() : std::string("COMPORT.LOG"));
        EXPECT_EQ(d.rgrLogMode->ItemIndex(), c.shownMode);
        EXPECT_EQ(d.btnLogDump->isEnabled(), c.commandsEnabled);
        EXPECT_EQ(d.btnLogClear->isEnabled(), c.commandsEnabled);
        EXPECT_EQ(d.btnLogAppend->isEnabled(), c.commandsEnabled);
    }
}

TEST_F(ComPortSettingsTest, HexBoxesActAtOnceAndCommandsWriteTheNameFirst)
{
    port->SetLogging(tlOn);
    TfrmComPortSettings& d = Attach();
    // A click goes straight to the port. The first box starts cleared and the second checked, so
    // one setting turns on and the other off.
    d.cbLoggingAllHEX->click();
    d.cbTraceHEX->click();
    EXPECT_TRUE(port->LogAllHex());
    EXPECT_FALSE(port->TraceHex());

    const QString file = link.TempFile(QStringLiteral("cleared.log"));
    d.fedLogFileName->SetFileName(file);
    // The command first hands the typed name to the port, so it acts on the file shown in the
    // dialog, not on the one named before.
    d.btnLogClear->click();
    EXPECT_EQ(port->LogName(), file.toStdString());
    EXPECT_EQ(port->Logging(), tlOn);

    d.fedLogFileName->SetText(QString());
    d.btnLogDump->click();
    EXPECT_EQ(port->LogName(), "");
}

TEST_F(ComPortSettingsTest, TraceDumpedAndAppendedHoldsTheBytesBothWays)
{
    port->SetComNumber(PtyCom);
    port->SetOpen(true);
    ASSERT_TRUE(port->Open());
    TfrmComPortSettings& d = Attach();
    const QString file = link.TempFile(QStringLiteral("traffic.trc"));
    d.fedTraceFileName->SetFileName(file);
    // Tracing must be on before any traffic, or the bytes below would not be recorded.
    d.rgrTraceMode->Item(1)->click();
    ASSERT_EQ(port->Tracing(), tlOn);

    port->WritePortBlock("PING", 4);
    EXPECT_EQ(link.Receive(4), QByteArray("PING"));
    link.Send("PONG");
    // Waits until the port has counted all four bytes; a dump taken earlier could lack PONG.
    ASSERT_TRUE(PumpUntil([&] { return port->RxCount() >= 4; }));

    d.btnTraceDump->click();
    const QByteArray dumped = ReadWholeFile(file);
    EXPECT_TRUE(dumped.contains("PING")) << dumped.toStdString();
    EXPECT_TRUE(dumped.contains("PONG")) << dumped.toStdString();

    // Dump leaves the recorded bytes in place and Append writes them after the first copy, so each
    // word is in the file twice.
    d.btnTraceAppend->click();
    const QByteArray appended = ReadWholeFile(file);
    EXPECT_EQ(appended.count("PING"), 2) << appended.toStdString();
    EXPECT_EQ(appended.count("PONG"), 2) << appended.toStdString();
    EXPECT_EQ(port->Tracing(), tlOn);
    EXPECT_TRUE(boxes.Messages.empty());
}

TEST_F(ComPortSettingsTest, LauncherShowsTheDialogModallyAndThenThePortStatus)
{
    port->SetComNumber(PtyCom);
    int statusShown = 0;
    bool sawDialog = false;
    // Registered before the launcher is called, because that call returns only after the dialog is
    // closed. The checks run while the dialog is open, when the status callback has not run yet.
    WhenModalShown([&](QWidget* modal) {
        auto* shown = qobject_cast<TfrmComPortSettings*>(modal);
        ASSERT_NE(shown, nullptr);
        sawDialog = true;
        EXPECT_EQ(shown->parentWidget(), &mainWindow);
        EXPECT_EQ(shown->PortComboBox->currentText(), PtyItem);
        EXPECT_EQ(statusShown, 0);
        // A speed changed but not applied stays with the dialog.
        shown->cbxBaud->setEditText(QStringLiteral("300"));
        // Closes the dialog without applying; the launcher waits for this.
        QTest::keyClick(shown, Qt::Key_Escape);
    });

    RunComPortSettings(&mainWindow, *port, [&] { ++statusShown; });

    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(statusShown, 1);
    EXPECT_EQ(port->Baud(), 57600);
    // The launcher must not leave its dialog behind as a child of the main window.
    EXPECT_TRUE(mainWindow.findChildren<TfrmComPortSettings*>().isEmpty());
    // The dialog's placement is kept in the program's ".INI" file.
    QSettings stored(TFormStorage::DefaultIniFileName(), QSettings::IniFormat);
    EXPECT_TRUE(TFormStorage::DefaultIniFileName().endsWith(QStringLiteral(".INI")));
    EXPECT_TRUE(stored.contains(QStringLiteral("TfrmComPortSettings/Left")));
    EXPECT_TRUE(stored.contains(QStringLiteral("TfrmComPortSettings/Width")));
}

} // namespace
