/*
 * Drives one QSerialPort on the event loop and turns its signals, plus a polling timer, into the
 * component's events. Opening maps the COM number to a device, applies the settings through Qt
 * before the open and natively after it, then starts the timer; CloseDevice undoes this. Received
 * bytes go either to the consumer or into FInput, where a queued RaiseAvail announces them and
 * ReadPortChar takes them out. A fatal error sets FFailed, which makes Open() false at once, and
 * leaves the actual close to a queued FailAfterError. FApplying marks spans in which a refusal by
 * the device must not count as such an error, since Qt emits errorOccurred from inside the failing
 * call.
 */
#include "comm/ComPort.h"

#include <QScopedValueRollback>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "comm/ComPortNative.h"
#include "comm/PortMap.h"
#include "comm/PortRegistry.h"
#include "comm/TrafficRecorder.h"
#include "rtl/Guard.h"

namespace {

// The event passes its count as uint16_t, so a larger backlog has to be capped rather than
// wrapped.
constexpr int MaxAvailCount = 65535;
// Drop consumed input from the front once this much has been read.
constexpr int InputCompactThreshold = 4096;

using native::lineCTS;
using native::lineDCD;
using native::lineDSR;
using native::lineRING;

// Indexed by TParity, so the order must follow the enum: pNone gives N, pEven (2) gives E.
const char ParityLetters[] = "NOEMS";

// The switch has no default, so pNone and a value outside the enum both end at NoParity.
QSerialPort::Parity QtParity(TParity parity)
{
    switch (parity) {
    case pOdd: return QSerialPort::OddParity;
    case pEven: return QSerialPort::EvenParity;
    case pMark: return QSerialPort::MarkParity;
    case pSpace: return QSerialPort::SpaceParity;
    case pNone: break;
    }
    return QSerialPort::NoParity;
}

// Errors that leave the port usable: pseudo-terminals cannot drive the modem lines, and
// time-outs belong to blocking calls we do not make.
bool IsHarmless(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError ||
        error == QSerialPort::TimeoutError;
}

// ResourceError has no entry because FailureReason words it as a disconnection before it gets
// here.
const char* FailureKind(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError: return "read failed";
    case QSerialPort::WriteError: return "write failed";
    case QSerialPort::DeviceNotFoundError: return "device not found";
    case QSerialPort::PermissionError: return "access denied";
    default: return "port failure";
    }
}

// Either option alone turns the handshake on, as both map to the one RTS/CTS mode. The mask is 2 |
// 8 = 10: options of 8 (hwfRequireCTS) match, options of 1 (hwfUseDTR) do not.
bool UsesRtsCts(THWFlowOptionSet options) { return (options & (HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS))) != 0; }

// The lines as Qt reads them, where the system has no call of its own.
native::TLineSample QtLineSample(QSerialPort& serial)
{
    native::TLineSample sample;
    const QSerialPort::PinoutSignals pins = serial.pinoutSignals();
    // A failed reading also comes back with no signals set; only the error tells it from lines
    // that are all off, so sample.lines is left alone in that case.
    if (serial.error() == QSerialPort::NoError)
        sample.lines = ((pins & QSerialPort::ClearToSendSignal) ? lineCTS : 0) |
            ((pins & QSerialPort::DataSetReadySignal) ? lineDSR : 0) |
            ((pins & QSerialPort::DataCarrierDetectSignal) ? lineDCD : 0) |
            ((pins & QSerialPort::RingIndicatorSignal) ? lineRING : 0);
    // An error left standing would make the next poll's reading look failed too.
    serial.clearError();
    return sample;
}

} // namespace

// FSerial and FTimer are children of this object, so QObject deletes them. The timer is only
// configured here; OpenDevice starts it.
TComPort::TComPort(QObject* parent, const QString& name)
    : QObject(parent)
    , FSerial(new QSerialPort(this))
    , FTimer(new QTimer(this))
    , FLog(std::make_unique<TTrafficRecorder>())
    , FTrace(std::make_unique<TTrafficRecorder>())
{
    setObjectName(name);
    FTimer->setInterval(TimerInterval);
    // Exceptions must not travel through Qt's signal delivery, so the slots do their work inside
    // rtl::RunGuarded.
    connect(FSerial, &QSerialPort::readyRead, this, [this] { rtl::RunGuarded([this] { OnReadyRead(); }); });
    connect(FSerial, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { rtl::RunGuarded([this, error] { OnSerialError(error); }); });
    connect(FTimer, &QTimer::timeout, this, [this] { rtl::RunGuarded([this] { PollLines(); }); });
}

TComPort::~TComPort()
{
    // Closing can make the port emit signals; none may reach a half-destroyed component.
    disconnect(FSerial, nullptr, this, nullptr);
    // The owner's handler may refer to what the owner has already destroyed.
    OnOpenClose = nullptr;
    // Close before flushing, so that the Close entry is still in the log when it is written out.
    CloseDevice("Close");
    FLog->FlushOnExit();
    FTrace->FlushOnExit();
}

// ---- line settings ---------------------------------------------------------------

template <typename T>
void TComPort::SetLineSetting(T& setting, T value)
{
    // The value is stored before it is applied. On a closed port nothing more happens and its
    // range is checked at the next open; on an open port it stays stored even if applying it
    // throws.
    setting = value;
    ReapplyIfOpen();
}

void TComPort::SetBaud(int32_t value) { SetLineSetting(FBaud, value); }

void TComPort::SetComNumber(uint16_t value)
{
    // Setting the same number again must not drop and reopen a working connection.
    if (value == FComNumber)
        return;
    // Read this before closing, since Open() is false afterwards. The old device is released
    // first; if the new one then fails to open, the exception leaves the port closed with the new
    // number in place.
    const bool wasOpen = Open();
    CloseDevice("Close");
    FComNumber = value;
    if (wasOpen)
        OpenDevice();
}

void TComPort::SetDataBits(uint16_t value) { SetLineSetting(FDataBits, value); }

void TComPort::SetStopBits(uint16_t value) { SetLineSetting(FStopBits, value); }

void TComPort::SetParity(TParity value) { SetLineSetting(FParity, value); }

void TComPort::SetParityOrdinal(int value)
{
    // Accepts 0 to 4. The check comes before the cast, as the value later indexes ParityLetters.
    if (value >= pNone && value <= pSpace)
        SetParity(TParity(value));
}

void TComPort::SetBaudProperty(int value)
{
    if (value > 0)
        SetBaud(value);
}

void TComPort::SetComNumberProperty(int value)
{
    // Checked as int, because narrowing first would turn 65537 into COM 1.
    if (value >= 0 && value <= 0xFFFF)
        SetComNumber(uint16_t(value));
}

void TComPort::SetDataBitsProperty(int value)
{
    if (value >= 5 && value <= 8)
        SetDataBits(uint16_t(value));
}

void TComPort::SetStopBitsProperty(int value)
{
    if (value == 1 || value == 2)
        SetStopBits(uint16_t(value));
}

void TComPort::SetDTR(bool on)
{
    FDtr = on;
    if (Open())
        ApplySignals();
}

void TComPort::SetRTS(bool on)
{
    FRts = on;
    if (Open())
        ApplySignals();
}

void TComPort::SetHWFlowOptions(THWFlowOptionSet options) { SetLineSetting(FHwFlow, options); }

void TComPort::SetSWFlowOptions(TSWFlowOptions options) { SetLineSetting(FSwFlow, options); }

void TComPort::SetXOnChar(uint8_t value) { SetLineSetting(FXonChar, value); }

void TComPort::SetXOffChar(uint8_t value) { SetLineSetting(FXoffChar, value); }

// With the default settings this gives "9600 8 N 1 DTR on RTS on".
std::string TComPort::LineSettingsText() const
{
    std::string text = std::to_string(FBaud) + ' ' + std::to_string(FDataBits) + ' ' + ParityLetters[FParity] + ' ' +
        std::to_string(FStopBits);
    text += " DTR " + std::string(FDtr ? "on" : "off") + " RTS " + (FRts ? "on" : "off");
    return text;
}

void TComPort::ReapplyIfOpen()
{
    if (!Open())
        return;
    ApplyLineSettings();
    ApplySignals();
    Log("Line settings " + LineSettingsText());
}

// Qt keeps the values of a closed port and applies them when it opens.
void TComPort::ApplyLineSettings()
{
    if (FBaud <= 0)
        throw EPortException("Unsupported speed " + std::to_string(FBaud));
    if (FDataBits < 5 || FDataBits > 8)
        throw EPortException("Unsupported number of data bits " + std::to_string(FDataBits));
    if (FStopBits != 1 && FStopBits != 2)
        throw EPortException("Unsupported number of stop bits " + std::to_string(FStopBits));

    // The rollback also restores the flag when the function leaves by an exception.
    const QScopedValueRollback<bool> applying(FApplying, true);
    // Each setting on its own, so that one the device cannot take (a pseudo-terminal has no
    // data bits) does not keep the others from being applied.
    std::string refusal;
    // Keeps the first real refusal, to be thrown once all the settings have been tried; other
    // failures are only logged. Clearing the error after each call lets the next check judge its
    // own call alone.
    auto check = [&](bool ok) {
        if (!ok && refusal.empty() && !IsHarmless(FSerial->error()))
            refusal = FSerial->errorString().toStdString();
        else if (!ok)
            Log("Setting not supported by the device: " + FSerial->errorString().toStdString());
        FSerial->clearError();
    };
    check(FSerial->setBaudRate(FBaud));
    check(FSerial->setDataBits(QSerialPort::DataBits(FDataBits)));
    check(FSerial->setParity(QtParity(FParity)));
    check(FSerial->setStopBits(FStopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop));
    // Qt's flow control is switched off here; ApplyNativeSettings then sets the wanted mode.
    check(FSerial->setFlowControl(QSerialPort::NoFlowControl));
    if (!refusal.empty())
        throw EPortException(refusal);
    // The native calls need an open handle. During OpenDevice the port is still closed at this
    // point, so OpenDevice calls ApplyNativeSettings itself after the open.
    if (FSerial->isOpen())
        ApplyNativeSettings();
}

// Qt offers one flow-control mode at a time and no XON/XOFF characters, and on Linux leaves
// CMSPAR set when mark or space parity is changed to another: set these natively.
void TComPort::ApplyNativeSettings()
{
    native::TSettings settings{};
    settings.parity = FParity;
    settings.rtsCts = UsesRtsCts(FHwFlow);
    settings.dtrDsr = (FHwFlow & (HWFlowBit(hwfUseDTR) | HWFlowBit(hwfRequireDSR))) != 0;
    // The two directions are independent: swfTransmit lets the far end pause our output,
    // swfReceive lets this side pause the far end, and swfBoth sets both flags.
    settings.xonTransmit = FSwFlow == swfTransmit || FSwFlow == swfBoth;
    settings.xonReceive = FSwFlow == swfReceive || FSwFlow == swfBoth;
    settings.xonChar = FXonChar;
    settings.xoffChar = FXoffChar;
    settings.dtr = FDtr;
    settings.rts = FRts;
    if (native::ApplySettings(*FSerial, settings, [this](const std::string& text) { Log(text); }))
        return;
    // Elsewhere only what Qt offers: one of the two modes, with the default characters.
    FSerial->setFlowControl(settings.rtsCts
                                ? QSerialPort::HardwareControl
                                : (FSwFlow != swfNone ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl));
    FSerial->clearError();
}

// A pseudo-terminal has no DTR or RTS line; a refusal changes nothing else.
void TComPort::ApplySignals()
{
    const QScopedValueRollback<bool> applying(FApplying, true);
    FSerial->setDataTerminalReady(FDtr);
    // Under RTS/CTS flow control the driver moves RTS itself, so FRts is only kept for when the
    // handshake is turned off.
    if (!UsesRtsCts(FHwFlow))
        FSerial->setRequestToSend(FRts);
    FSerial->clearError();
}

// ---- open and close --------------------------------------------------------------

bool TComPort::Open() const { return FSerial->isOpen() && !FFailed; }

void TComPort::SetOpen(bool open)
{
    if (open == Open())
        return;
    if (open)
        OpenDevice();
    else
        CloseDevice("Close");
}

std::string TComPort::DeviceName() const { return DeviceForComNumber(FComNumber); }

// Either completes with the device registered, the timer running and the change reported, or
// throws with the port closed. Members that describe an open port are set only after the last step
// that can refuse.
void TComPort::OpenDevice()
{
    // A port that failed is still open at the system until its queued close runs.
    CloseDevice("Close");
    const std::string device = DeviceName();
    if (device.empty()) {
        const std::string reason = "COM" + std::to_string(FComNumber) + " names no serial device";
        Log("Open failed: " + reason);
        throw EPortException(reason);
    }
    // The name and the line settings go in while the port is closed, so the device opens with them
    // already in force.
    FSerial->setPortName(QString::fromStdString(device));
    try {
        ApplyLineSettings();
        if (!FSerial->open(QIODevice::ReadWrite)) {
            // Take the text before clearError, which resets it.
            const std::string reason = device + ": " + FSerial->errorString().toStdString();
            FSerial->clearError();
            throw EPortException(reason);
        }
        FSerial->clearError();
        ApplyNativeSettings();
        ApplySignals();
    } catch (const EPortException& e) {
        // CloseDevice is not used here: this device is not registered yet and its timer is not
        // running.
        if (FSerial->isOpen())
            FSerial->close();
        Log(std::string("Open failed: ") + e.what());
        throw;
    }
    FFailed = false;
    FOpenDevice = device;
    RegisterOpenDevice(device);
    FInput.clear();
    FInputPos = 0;
    // -1 means nothing sampled yet. Values kept from an earlier session would make the first poll
    // compare two different connections and report errors or breaks that did not happen.
    FLineState = -1;
    FIcountBreak = -1;
    FIcountErrors = -1;
    FTimer->start();
    Log("Open COM" + std::to_string(FComNumber) + " " + device + " " + LineSettingsText());
    NotifyOpenClose();
}

// Tests the system handle rather than Open(), so a port that has failed is still closed here.
// Calling it on a closed port does nothing.
void TComPort::CloseDevice(const char* why)
{
    if (!FSerial->isOpen())
        return;
    FTimer->stop();
    FSerial->close();
    FSerial->clearError();
    // Uses the name stored at open, so that exactly the entry made then is removed.
    UnregisterOpenDevice(FOpenDevice);
    FOpenDevice.clear();
    Log(why);
    NotifyOpenClose();
}

// Reports only a difference from the last report. After a failure Open() is false already, yet
// FReportedOpen is still true, so the close that follows raises the event once.
void TComPort::NotifyOpenClose()
{
    const bool open = Open();
    if (open == FReportedOpen)
        return;
    // Updated before the handler runs, so a handler that opens or closes the port gets its own
    // correct report.
    FReportedOpen = open;
    if (OnOpenClose) {
        // The copy stays alive if the handler replaces or clears OnOpenClose while it runs.
        auto handler = OnOpenClose;
        rtl::RunGuarded([&] { handler(this); });
    }
}

// ---- data ------------------------------------------------------------------------

void TComPort::WritePortBlock(const void* data, int32_t length)
{
    // Comes before the length check, so even an empty block raises on a closed port.
    if (!Open())
        throw EPortException("COM" + std::to_string(FComNumber) + " is not open");
    if (length <= 0)
        return;
    const qint64 written = FSerial->write(static_cast<const char*>(data), length);
    if (written != length) {
        const std::string reason = FSerial->errorString().toStdString();
        throw EPortException(reason);
    }
    // Hand the bytes to the driver now rather than on the next turn of the event loop: the
    // device answers each packet, so every turn saved shortens the whole load.
    FSerial->flush();
    FTxCount += uint64_t(length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    FTrace->RecordBytes('T', bytes, size_t(length));
    // The test spares building the event text when no log is being kept.
    if (FLog->Recording())
        FLog->RecordEvent("Write " + std::to_string(length) + " bytes", bytes, size_t(length));
}

uint8_t TComPort::ReadPortChar()
{
    if (InputCount() == 0)
        throw EPortException("No received byte to read");
    // FInputPos marks the first unread byte; advancing it avoids shifting the array for each byte
    // read.
    const uint8_t value = uint8_t(FInput[FInputPos++]);
    if (FInputPos == FInput.size()) {
        FInput.clear();
        // Compacting waits until at least half the buffer has been read, so a move never copies
        // more bytes than were consumed. With 10000 bytes held, position 4096 is over the
        // threshold but 8192 < 10000; the cut comes at 5000.
        FInputPos = 0;
    } else if (FInputPos >= InputCompactThreshold && FInputPos * 2 >= FInput.size()) {
        FInput.remove(0, FInputPos);
        FInputPos = 0;
    }
    return value;
}

int32_t TComPort::InputCount() const { return int32_t(FInput.size() - FInputPos); }

// An event already queued by RaiseAvail's flag may still arrive; it finds a count of 0 and raises
// nothing.
void TComPort::PurgeInput()
{
    FInput.clear();
    FInputPos = 0;
    if (!FSerial->isOpen())
        return;
    // A device that cannot flush keeps its bytes; that fails nothing.
    const QScopedValueRollback<bool> applying(FApplying, true);
    FSerial->clear(QSerialPort::Input);
    FSerial->clearError();
}

// Bytes already in FInput are not passed on to a new consumer; they stay there for ReadPortChar.
void TComPort::SetDataConsumer(std::function<void(const QByteArray&)> consumer) { FConsumer = std::move(consumer); }

void TComPort::OnReadyRead()
{
    if (FFailed)
        return;
    const QByteArray data = FSerial->readAll();
    if (data.isEmpty())
        return;
    FRxCount += uint64_t(data.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    FTrace->RecordBytes('R', bytes, size_t(data.size()));
    if (FLog->Recording())
        FLog->RecordEvent("Read " + std::to_string(data.size()) + " bytes", bytes, size_t(data.size()));
    if (FConsumer) {
        // Called through a copy, so the consumer may remove or replace itself while it runs.
        auto consumer = FConsumer;
        rtl::RunGuarded([&] { consumer(data); });
        return;
    }
    FInput.append(data);
    // At most one event is pending at a time: chunks that arrive before it runs are added to
    // FInput and counted together in that one call.
    if (!FAvailQueued) {
        FAvailQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { RaiseAvail(); }, Qt::QueuedConnection);
    }
}

void TComPort::RaiseAvail()
{
    // Cleared before the early return and before the handler, so bytes that arrive from now on can
    // queue the next event.
    FAvailQueued = false;
    const int32_t count = InputCount();
    if (count == 0 || FConsumer || !OnTriggerAvail)
        return;
    // The handler may unhook itself or replace the handler while it runs.
    auto handler = OnTriggerAvail;
    // With 70000 bytes waiting the handler is told 65535; the rest stays in FInput.
    rtl::RunGuarded([&] { handler(this, uint16_t(std::min(count, MaxAvailCount))); });
}

// ---- failures and line state -----------------------------------------------------

void TComPort::OnSerialError(int error)
{
    const auto code = QSerialPort::SerialPortError(error);
    // An error on a port that is not open is reported by OpenDevice's exception, one raised while
    // FApplying is set is dealt with by the caller, and repeats after the first are dropped.
    if (IsHarmless(code) || !FSerial->isOpen() || FFailed || FApplying)
        return;
    // After a fatal error the system keeps reporting it until the port is closed; closing
    // inside this signal recurses, so close once, later.
    FFailed = true;
    // Built now, because the error text and FOpenDevice may have changed by the time the queued
    // call runs.
    const std::string reason = "COM" + std::to_string(FComNumber) + " (" + FOpenDevice + "): " + FailureReason(code);
    QMetaObject::invokeMethod(
        this, [this, reason] { rtl::RunGuarded([this, reason] { FailAfterError(reason); }); }, Qt::QueuedConnection);
}

std::string TComPort::FailureReason(int error) const
{
    const auto code = QSerialPort::SerialPortError(error);
    std::string systemText = FSerial->errorString().toStdString();
    bool vanished = code == QSerialPort::ResourceError;
    // The line's own answer takes precedence: a hang-up counts as a disconnection even if Qt
    // reported, say, a plain read error, and its text replaces Qt's.
    if (const std::optional<std::string> hangUp = native::HangUpReason(*FSerial)) {
        vanished = true;
        systemText = *hangUp;
    }
    if (vanished)
        return "the device or its adapter was disconnected, or the far end closed the line (" + systemText + ")";
    return std::string(FailureKind(code)) + ": " + systemText;
}

// Closing comes before OnPortError, so the order for the owner is OnOpenClose first, then the
// reason, with Open() already false. The caller's RunGuarded covers the handler.
void TComPort::FailAfterError(const std::string& reason)
{
    Log("Error: " + reason);
    CloseDevice("Close after error");
    if (OnPortError) {
        auto handler = OnPortError;
        handler(this, reason);
    }
}

// Reads and clears in one step; several errors between two calls give a single true.
bool TComPort::TakeLineError() { return std::exchange(FLineError, false); }

bool TComPort::TakeBreak() { return std::exchange(FBreakSeen, false); }

// The sign test matters: -1, the unknown state, has all its bits set and would otherwise read as
// every line on.
bool TComPort::CTS() const { return FLineState > 0 && (FLineState & lineCTS); }
bool TComPort::DSR() const { return FLineState > 0 && (FLineState & lineDSR); }
bool TComPort::DCD() const { return FLineState > 0 && (FLineState & lineDCD); }
bool TComPort::RING() const { return FLineState > 0 && (FLineState & lineRING); }

// One tick of the timer: compares a fresh sample with the last one, raises OnTriggerStatus if
// something changed, then OnTriggerTimer.
void TComPort::PollLines()
{
    if (!Open())
        return;
    // Qt's reading reports an error on a device that has no modem lines: that fails nothing.
    std::optional<QScopedValueRollback<bool>> applying;
    const std::optional<native::TLineSample> systemSample = native::SampleLines(*FSerial);
    if (!systemSample)
        applying.emplace(FApplying, true);
    const native::TLineSample sample = systemSample ? *systemSample : QtLineSample(*FSerial);
    bool changed = false;
    if (sample.counted) {
        // The system's counters run on across opens, so the first sample only sets the baseline.
        // Later a move from 3 to 5 sets the flag and logs once.
        if (FIcountErrors >= 0 && sample.errors != FIcountErrors) {
            FLineError = true;
            changed = true;
            Log("Line error");
        }
        if (FIcountBreak >= 0 && sample.breaks != FIcountBreak) {
            FBreakSeen = true;
            changed = true;
            Log("Break");
        }
        FIcountErrors = sample.errors;
        FIcountBreak = sample.breaks;
    }
    const int lines = sample.lines;
    // The first readable sample after an open always differs from -1, so it raises a status event
    // even with all lines off. A change to a negative value is stored without an event.
    if (lines != FLineState) {
        FLineState = lines;
        if (lines >= 0) {
            changed = true;
            Log(std::string("Lines CTS ") + (CTS() ? "on" : "off") + " DSR " + (DSR() ? "on" : "off") + " DCD " +
                (DCD() ? "on" : "off") + " RING " + (RING() ? "on" : "off"));
        }
    }
    if (changed && OnTriggerStatus) {
        auto handler = OnTriggerStatus;
        rtl::RunGuarded([&] { handler(this); });
    }
    // Open() is asked again because the status handler may have closed the port.
    if (OnTriggerTimer && Open()) {
        auto handler = OnTriggerTimer;
        rtl::RunGuarded([&] { handler(this); });
    }
}

// ---- logging and tracing -----------------------------------------------------------

void TComPort::Log(const std::string& text)
{
    if (FLog->Recording())
        FLog->RecordEvent(text);
}

// The accessors below forward to one of two separate recorders, FLog for events and FTrace for
// bytes, so changing the state, size, name or hex flags of one leaves the other as it was.
TTraceLogState TComPort::Logging() const { return FLog->State(); }
void TComPort::SetLogging(TTraceLogState state) { FLog->SetState(state); }
TTraceLogState TComPort::Tracing() const { return FTrace->State(); }
void TComPort::SetTracing(TTraceLogState state) { FTrace->SetState(state); }
uint32_t TComPort::LogSize() const { return FLog->Size(); }
void TComPort::SetLogSize(uint32_t size) { FLog->SetSize(size); }
uint32_t TComPort::TraceSize() const { return FTrace->Size(); }
void TComPort::SetTraceSize(uint32_t size) { FTrace->SetSize(size); }
std::string TComPort::LogName() const { return FLog->Name(); }
void TComPort::SetLogName(const std::string& name) { FLog->SetName(name); }
std::string TComPort::TraceName() const { return FTrace->Name(); }
void TComPort::SetTraceName(const std::string& name) { FTrace->SetName(name); }
bool TComPort::LogHex() const { return FLog->Hex; }
void TComPort::SetLogHex(bool on) { FLog->Hex = on; }
bool TComPort::LogAllHex() const { return FLog->AllHex; }
void TComPort::SetLogAllHex(bool on) { FLog->AllHex = on; }
bool TComPort::TraceHex() const { return FTrace->Hex; }
void TComPort::SetTraceHex(bool on) { FTrace->Hex = on; }
bool TComPort::TraceAllHex() const { return FTrace->AllHex; }
void TComPort::SetTraceAllHex(bool on) { FTrace->AllHex = on; }
