#pragma once
// The serial-port component: one port, its line settings, buffered input delivered as
// events on the GUI thread, and the component's own tracing and logging of the traffic.

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/SysUtils.h"

class QSerialPort;
class QTimer;

enum TParity : uint8_t { pNone, pOdd, pEven, pMark, pSpace };
enum TTapiMode : uint8_t { tmNone, tmAuto, tmOn, tmOff };
enum THWFlowOptions : uint8_t { hwfUseDTR, hwfUseRTS, hwfRequireDSR, hwfRequireCTS };
// Bit n stands for the option of value n.
using THWFlowOptionSet = uint8_t;
constexpr THWFlowOptionSet HWFlowBit(THWFlowOptions option) { return THWFlowOptionSet(1u << option); }
enum TSWFlowOptions : uint8_t { swfNone, swfReceive, swfTransmit, swfBoth };
enum TTraceLogState : uint8_t { tlOff, tlOn, tlDump, tlAppend, tlClear, tlPause };

// Open, I/O and line failures of a port; the text is the system's reason.
class EPortException : public Exception {
public:
    using Exception::Exception;
};

class TComPort;
class TTrafficRecorder;
using TTriggerAvailEvent = std::function<void(TComPort* CP, uint16_t Count)>;
using TTriggerEvent = std::function<void(TComPort* CP)>;
using TPortErrorEvent = std::function<void(TComPort* CP, const std::string& reason)>;

class TComPort : public QObject {
    Q_OBJECT
    // Written by name (the stored settings): a value the port cannot take is ignored.
    Q_PROPERTY(int Baud READ Baud WRITE SetBaudProperty)
    Q_PROPERTY(int ComNumber READ ComNumber WRITE SetComNumberProperty)
    Q_PROPERTY(int DataBits READ DataBits WRITE SetDataBitsProperty)
    Q_PROPERTY(bool DTR READ DTR WRITE SetDTR)
    Q_PROPERTY(int Parity READ ParityOrdinal WRITE SetParityOrdinal)
    Q_PROPERTY(bool RTS READ RTS WRITE SetRTS)
    Q_PROPERTY(int StopBits READ StopBits WRITE SetStopBitsProperty)

public:
    explicit TComPort(QObject* parent = nullptr, const QString& name = QStringLiteral("ComPort1"));
    // Closes the port; a log or trace that is on or paused is appended to its file.
    ~TComPort() override;

    // Line settings: readable and writable at any time; while open, a change is applied at
    // once (raising EPortException when the device refuses it).
    int32_t Baud() const { return FBaud; }
    void SetBaud(int32_t value);
    // 0 names no port. A change while open closes the old device and opens the new one.
    uint16_t ComNumber() const { return FComNumber; }
    void SetComNumber(uint16_t value);
    uint16_t DataBits() const { return FDataBits; }
    void SetDataBits(uint16_t value);
    uint16_t StopBits() const { return FStopBits; }
    void SetStopBits(uint16_t value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity value);
    int ParityOrdinal() const { return int(FParity); }
    // Ordinals outside pNone..pSpace are ignored.
    void SetParityOrdinal(int value);
    bool DTR() const { return FDtr; }
    void SetDTR(bool on);
    bool RTS() const { return FRts; }
    void SetRTS(bool on);
    THWFlowOptionSet HWFlowOptions() const { return FHwFlow; }
    void SetHWFlowOptions(THWFlowOptionSet options);
    TSWFlowOptions SWFlowOptions() const { return FSwFlow; }
    void SetSWFlowOptions(TSWFlowOptions options);
    uint8_t XOnChar() const { return FXonChar; }
    void SetXOnChar(uint8_t value);
    uint8_t XOffChar() const { return FXoffChar; }
    void SetXOffChar(uint8_t value);

    TTapiMode TapiMode() const { return FTapiMode; }
    void SetTapiMode(TTapiMode mode) { FTapiMode = mode; }
    bool AutoOpen() const { return FAutoOpen; }
    void SetAutoOpen(bool value) { FAutoOpen = value; }

    // False also once a failure while open has been seen (the port is then closed).
    bool Open() const;
    // True opens the device of ComNumber or raises EPortException; False closes (no-op
    // when closed).
    void SetOpen(bool open);
    // The device the ComNumber maps to ("" when none).
    std::string DeviceName() const;

    // Queues the whole block for output and returns at once; raises EPortException when
    // the port is closed or refuses the data.
    void WritePortBlock(const void* data, int32_t length);
    // The next received byte in order of arrival; raises EPortException when none is held.
    uint8_t ReadPortChar();
    int32_t InputCount() const;
    // Drops every received byte not read yet, also those the system holds for the port.
    void PurgeInput();

    // Events, run on the GUI thread through rtl::RunGuarded.
    // Raised when bytes have arrived, with the count readable now (at most 65535). Bytes
    // the handler leaves unread stay for the next event, which comes with new bytes.
    TTriggerAvailEvent OnTriggerAvail;
    // Modem-line changes, line errors and breaks, where the system reports them.
    TTriggerEvent OnTriggerStatus;
    // Every TimerInterval ms while open.
    TTriggerEvent OnTriggerTimer;
    // Raised once when the open port fails (device gone, far end closed); the port is
    // closed by then and Open() reads False.
    TPortErrorEvent OnPortError;
    // Raised whenever Open() changes, whatever the cause: SetOpen, a new ComNumber while
    // open, a failure. Not raised while the component is destroyed.
    TTriggerEvent OnOpenClose;
    static constexpr int TimerInterval = 100;

    // While set, received bytes go to the consumer instead of the input buffer, and
    // OnTriggerAvail is not raised. An empty function removes it.
    void SetDataConsumer(std::function<void(const QByteArray&)> consumer);

    // Modem lines; false where the line cannot be read.
    bool CTS() const;
    bool DSR() const;
    bool DCD() const;
    bool RING() const;
    uint64_t TxCount() const { return FTxCount; }
    uint64_t RxCount() const { return FRxCount; }
    // True once per line error / break seen since the last call.
    bool TakeLineError();
    bool TakeBreak();

    // Tracing keeps the last TraceSize bytes with their direction; logging the last
    // LogSize events. tlDump replaces the file with the buffer, tlAppend adds the buffer
    // to the file, tlClear empties it; after these the state is what it was before.
    TTraceLogState Logging() const;
    void SetLogging(TTraceLogState state);
    TTraceLogState Tracing() const;
    void SetTracing(TTraceLogState state);
    uint32_t LogSize() const;
    void SetLogSize(uint32_t size);
    uint32_t TraceSize() const;
    void SetTraceSize(uint32_t size);
    // Names longer than 255 characters are cut to their first 255.
    std::string LogName() const;
    void SetLogName(const std::string& name);
    std::string TraceName() const;
    void SetTraceName(const std::string& name);
    bool LogHex() const;
    void SetLogHex(bool on);
    bool LogAllHex() const;
    void SetLogAllHex(bool on);
    bool TraceHex() const;
    void SetTraceHex(bool on);
    bool TraceAllHex() const;
    void SetTraceAllHex(bool on);

private:
    // Speeds above 0, a 16-bit COM number, 5 to 8 data bits, 1 or 2 stop bits.
    void SetBaudProperty(int value);
    void SetComNumberProperty(int value);
    void SetDataBitsProperty(int value);
    void SetStopBitsProperty(int value);

    void OpenDevice();
    void CloseDevice(const char* why);
    void ApplyLineSettings();
    void ApplyNativeSettings();
    void ApplySignals();
    // Stores a line setting and, while open, applies it.
    template <typename T>
    void SetLineSetting(T& setting, T value);
    void ReapplyIfOpen();
    void OnReadyRead();
    void OnSerialError(int error);
    void FailAfterError(const std::string& reason);
    void NotifyOpenClose();
    std::string FailureReason(int error) const;
    void RaiseAvail();
    void PollLines();
    void Log(const std::string& text);
    std::string LineSettingsText() const;

    QSerialPort* FSerial;
    QTimer* FTimer;
    std::string FOpenDevice;
    std::unique_ptr<TTrafficRecorder> FLog;
    std::unique_ptr<TTrafficRecorder> FTrace;

    int32_t FBaud = 9600;
    uint16_t FComNumber = 0;
    uint16_t FDataBits = 8;
    uint16_t FStopBits = 1;
    TParity FParity = pNone;
    bool FDtr = true;
    bool FRts = true;
    THWFlowOptionSet FHwFlow = 0;
    TSWFlowOptions FSwFlow = swfNone;
    uint8_t FXonChar = 17;
    uint8_t FXoffChar = 19;
    TTapiMode FTapiMode = tmAuto;
    bool FAutoOpen = false;

    QByteArray FInput;
    int FInputPos = 0;
    bool FAvailQueued = false;
    bool FFailed = false;
    // Open() as OnOpenClose last reported it.
    bool FReportedOpen = false;
    // Set while settings are being applied: a refusal then raises instead of failing the port.
    bool FApplying = false;
    std::function<void(const QByteArray&)> FConsumer;

    uint64_t FTxCount = 0;
    uint64_t FRxCount = 0;
    int FLineState = -1;
    bool FLineError = false;
    bool FBreakSeen = false;
    int FIcountBreak = -1;
    int FIcountErrors = -1;
};
