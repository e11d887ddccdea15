#pragma once
// The serial-port settings dialog: edits the main window's port in place. The port choice,
// the logging and tracing controls act at once; the line settings wait for "Apply".

#include <QDialog>

#include <cstdint>
#include <string>

#include "comm/ComPort.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "serial-dialogs/RadioGroup.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmComPortSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComPortSettings(QWidget* owner = nullptr);

    // Binds the dialog to the port (not owned) and fills every control from it. Writes
    // nothing to the port.
    void AttachPort(TComPort* port);

    // Controls; the object names are the field names.
    QGroupBox* Comports;
    QComboBox* PortComboBox;
    QGroupBox* GroupBox1;
    QComboBox* cbxBaud;
    TRadioGroup* Paritys;
    TRadioGroup* Stopbits;
    QGroupBox* FlowControlBox;
    QCheckBox* DTRRTS;
    QCheckBox* RTSCTS;
    QCheckBox* SoftwareXmit;
    QCheckBox* SoftwareRcv;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label1;
    QLineEdit* Edit1;
    TRadioGroup* Databits;
    TRadioGroup* rgrDTR;
    TRadioGroup* rgrRTS;

    QGroupBox* GroupBox2;
    QLabel* Label3;
    TFilenameEdit* fedLogFileName;
    QLabel* Label4;
    QLineEdit* edLogSize;
    TRadioGroup* rgrLogMode;
    QCheckBox* cbLoggingHEX;
    QCheckBox* cbLoggingAllHEX;
    QPushButton* btnLogClear;
    QPushButton* btnLogAppend;
    QPushButton* btnLogDump;

    QGroupBox* GroupBox3;
    QLabel* Label5;
    TFilenameEdit* fedTraceFileName;
    QLabel* Label6;
    QLineEdit* edTraceSize;
    TRadioGroup* rgrTraceMode;
    QCheckBox* cbTraceHEX;
    QCheckBox* cbTraceAllHEX;
    QPushButton* btnTraceClear;
    QPushButton* btnTraceAppend;
    QPushButton* btnTraceDump;

    QPushButton* btnApply;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    TFormStorage* FormStorage1;

    // Handlers, bound to their controls.
    void PortComboBoxChange();
    void btnApplyClick();
    void rgrLogModeClick();
    void rgrTraceModeClick();
    void btnLogClearClick();
    void btnLogAppendClick();
    void btnLogDumpClick();
    void btnTraceClearClick();
    void btnTraceAppendClick();
    void btnTraceDumpClick();
    void cbLoggingHEXClick();
    void cbLoggingAllHEXClick();
    void cbTraceHEXClick();
    void cbTraceAllHEXClick();

    // Show the port's logging / tracing state in their controls.
    void StateLogging();
    void StateTracing();
    void CancelClick();

    static const char* const PortItemPrefix;

private:
    // The logging and the tracing group work alike; this is what tells them apart.
    struct TTrafficPane {
        TFilenameEdit* FileName;
        QLineEdit* Size;
        TRadioGroup* Mode;
        QCheckBox* Hex;
        QCheckBox* AllHex;
        QPushButton* Clear;
        QPushButton* Append;
        QPushButton* Dump;
        TTraceLogState (TComPort::*State)() const;
        void (TComPort::*SetState)(TTraceLogState);
        uint32_t (TComPort::*BufferSize)() const;
        void (TComPort::*SetBufferSize)(uint32_t);
        std::string (TComPort::*Name)() const;
        void (TComPort::*SetName)(const std::string&);
        bool (TComPort::*HexFlag)() const;
        bool (TComPort::*AllHexFlag)() const;
    };

    // The index of the list item the port field shows; -1 once text has been typed over it.
    int SelectedPortIndex() const;
    void CreateControls();
    QGroupBox* CreateTrafficGroup(const QString& caption, const QString& sizeLabel, const QString& hexCaption,
                                  const QString& allHexCaption, TTrafficPane& pane, QLabel*& fileLabel,
                                  QLabel*& sizeLabelWidget);
    void ConnectHandlers();
    void ModeClick(const TTrafficPane& pane);
    void Command(const TTrafficPane& pane, TTraceLogState command);
    void ShowState(const TTrafficPane& pane);

    TComPort* TargetPort = nullptr;
    TTrafficPane FLogPane{};
    TTrafficPane FTracePane{};
};
