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

constexpr int MaxAvailCount = 65535;
// Drop consumed input from the front once this much has been read.
constexpr int InputCompactThreshold = 4096;

using native::lineCTS;
using native::lineDCD;
using native::lineDSR;
using native::lineRING;

const char ParityLetters[] = "NOEMS";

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

bool UsesRtsCts(THWFlowOptionSet options) { return (options & (HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS))) != 0; }

// The lines as Qt reads them, where the system has no call of its own.
native::TLineSample QtLineSample(QSerialPort& serial)
{
    native::TLineSample sample;
    const QSerialPort::PinoutSignals pins = serial.pinoutSignals();
    if (serial.error() == QSerialPort::NoError)
        sample.lines = ((pins & QSerialPort::ClearToSendSignal) ? lineCTS : 0) |
            ((pins & QSerialPort::DataSetReadySignal) ? lineDSR : 0) |
            ((pins & QSerialPort::DataCarrierDetectSignal) ? lineDCD : 0) |
            ((pins & QSerialPort::RingIndicatorSignal) ? lineRING : 0);
    serial.clearError();
    return sample;
}

} // namespace

TComPort::TComPort(QObject* parent, const QString& name)
    : QObject(parent), serial_(new QSerialPort(this)), timer_(new QTimer(this)),
      log_(std::make_unique<TTrafficRecorder>()), trace_(std::make_unique<TTrafficRecorder>())
{
    setObjectName(name);
    timer_->setInterval(TimerInterval);
    connect(serial_, &QSerialPort::readyRead, this, [this] { rtl::RunGuarded([this] { OnReadyRead(); }); });
    connect(serial_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { rtl::RunGuarded([this, error] { OnSerialError(error); }); });
    connect(timer_, &QTimer::timeout, this, [this] { rtl::RunGuarded([this] { PollLines(); }); });
}

TComPort::~TComPort()
{
    disconnect(serial_, nullptr, this, nullptr);
    // The owner's handler may refer to what the owner has already destroyed.
    OnOpenClose = nullptr;
    CloseDevice("Close");
    log_->FlushOnExit();
    trace_->FlushOnExit();
}

// ---- line settings ---------------------------------------------------------------

template <typename T>
void TComPort::SetLineSetting(T& setting, T value)
{
    setting = value;
    ReapplyIfOpen();
}

void TComPort::SetBaud(int32_t value) { SetLineSetting(baud_, value); }

void TComPort::SetComNumber(uint16_t value)
{
    if (value == comNumber_)
        return;
    const bool wasOpen = Open();
    CloseDevice("Close");
    comNumber_ = value;
    if (wasOpen)
        OpenDevice();
}

void TComPort::SetDataBits(uint16_t value) { SetLineSetting(dataBits_, value); }

void TComPort::SetStopBits(uint16_t value) { SetLineSetting(stopBits_, value); }

void TComPort::SetParity(TParity value) { SetLineSetting(parity_, value); }

void TComPort::SetParityOrdinal(int value)
{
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
    dtr_ = on;
    if (Open())
        ApplySignals();
}

void TComPort::SetRTS(bool on)
{
    rts_ = on;
    if (Open())
        ApplySignals();
}

void TComPort::SetHWFlowOptions(THWFlowOptionSet options) { SetLineSetting(hwFlow_, options); }

void TComPort::SetSWFlowOptions(TSWFlowOptions options) { SetLineSetting(swFlow_, options); }

void TComPort::SetXOnChar(uint8_t value) { SetLineSetting(xonChar_, value); }

void TComPort::SetXOffChar(uint8_t value) { SetLineSetting(xoffChar_, value); }

std::string TComPort::LineSettingsText() const
{
    std::string text = std::to_string(baud_) + ' ' + std::to_string(dataBits_) + ' ' + ParityLetters[parity_] +
                       ' ' + std::to_string(stopBits_);
    text += " DTR " + std::string(dtr_ ? "on" : "off") + " RTS " + (rts_ ? "on" : "off");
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
    if (baud_ <= 0)
        throw EPortException("Unsupported speed " + std::to_string(baud_));
    if (dataBits_ < 5 || dataBits_ > 8)
        throw EPortException("Unsupported number of data bits " + std::to_string(dataBits_));
    if (stopBits_ != 1 && stopBits_ != 2)
        throw EPortException("Unsupported number of stop bits " + std::to_string(stopBits_));

    const QScopedValueRollback<bool> applying(applying_, true);
    // Each setting on its own, so that one the device cannot take (a pseudo-terminal has no
    // data bits) does not keep the others from being applied.
    std::string refusal;
    auto check = [&](bool ok) {
        if (!ok && refusal.empty() && !IsHarmless(serial_->error()))
            refusal = serial_->errorString().toStdString();
        else if (!ok)
            Log("Setting not supported by the device: " + serial_->errorString().toStdString());
        serial_->clearError();
    };
    check(serial_->setBaudRate(baud_));
    check(serial_->setDataBits(QSerialPort::DataBits(dataBits_)));
    check(serial_->setParity(QtParity(parity_)));
    check(serial_->setStopBits(stopBits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop));
    check(serial_->setFlowControl(QSerialPort::NoFlowControl));
    if (!refusal.empty())
        throw EPortException(refusal);
    if (serial_->isOpen())
        ApplyNativeSettings();
}

// Qt offers one flow-control mode at a time and no XON/XOFF characters, and on Linux leaves
// CMSPAR set when mark or space parity is changed to another: set these natively.
void TComPort::ApplyNativeSettings()
{
    native::TSettings settings{};
    settings.parity = parity_;
    settings.rtsCts = UsesRtsCts(hwFlow_);
    settings.dtrDsr = (hwFlow_ & (HWFlowBit(hwfUseDTR) | HWFlowBit(hwfRequireDSR))) != 0;
    settings.xonTransmit = swFlow_ == swfTransmit || swFlow_ == swfBoth;
    settings.xonReceive = swFlow_ == swfReceive || swFlow_ == swfBoth;
    settings.xonChar = xonChar_;
    settings.xoffChar = xoffChar_;
    settings.dtr = dtr_;
    settings.rts = rts_;
    if (native::ApplySettings(*serial_, settings, [this](const std::string& text) { Log(text); }))
        return;
    // Elsewhere only what Qt offers: one of the two modes, with the default characters.
    serial_->setFlowControl(settings.rtsCts
                                ? QSerialPort::HardwareControl
                                : (swFlow_ != swfNone ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl));
    serial_->clearError();
}

// A pseudo-terminal has no DTR or RTS line; a refusal changes nothing else.
void TComPort::ApplySignals()
{
    const QScopedValueRollback<bool> applying(applying_, true);
    serial_->setDataTerminalReady(dtr_);
    if (!UsesRtsCts(hwFlow_))
        serial_->setRequestToSend(rts_);
    serial_->clearError();
}

// ---- open and close --------------------------------------------------------------

bool TComPort::Open() const { return serial_->isOpen() && !failed_; }

void TComPort::SetOpen(bool open)
{
    if (open == Open())
        return;
    if (open)
        OpenDevice();
    else
        CloseDevice("Close");
}

std::string TComPort::DeviceName() const { return DeviceForComNumber(comNumber_); }

void TComPort::OpenDevice()
{
    // A port that failed is still open at the system until its queued close runs.
    CloseDevice("Close");
    const std::string device = DeviceName();
    if (device.empty()) {
        const std::string reason = "COM" + std::to_string(comNumber_) + " names no serial device";
        Log("Open failed: " + reason);
        throw EPortException(reason);
    }
    serial_->setPortName(QString::fromStdString(device));
    try {
        ApplyLineSettings();
        if (!serial_->open(QIODevice::ReadWrite)) {
            const std::string reason = device + ": " + serial_->errorString().toStdString();
            serial_->clearError();
            throw EPortException(reason);
        }
        serial_->clearError();
        ApplyNativeSettings();
        ApplySignals();
    } catch (const EPortException& e) {
        if (serial_->isOpen())
            serial_->close();
        Log(std::string("Open failed: ") + e.what());
        throw;
    }
    failed_ = false;
    openDevice_ = device;
    RegisterOpenDevice(device);
    input_.clear();
    inputPos_ = 0;
    lineState_ = -1;
    icountBreak_ = -1;
    icountErrors_ = -1;
    timer_->start();
    Log("Open COM" + std::to_string(comNumber_) + " " + device + " " + LineSettingsText());
    NotifyOpenClose();
}

void TComPort::CloseDevice(const char* why)
{
    if (!serial_->isOpen())
        return;
    timer_->stop();
    serial_->close();
    serial_->clearError();
    UnregisterOpenDevice(openDevice_);
    openDevice_.clear();
    Log(why);
    NotifyOpenClose();
}

void TComPort::NotifyOpenClose()
{
    const bool open = Open();
    if (open == reportedOpen_)
        return;
    reportedOpen_ = open;
    if (OnOpenClose) {
        auto handler = OnOpenClose;
        rtl::RunGuarded([&] { handler(this); });
    }
}

// ---- data ------------------------------------------------------------------------

void TComPort::WritePortBlock(const void* data, int32_t length)
{
    if (!Open())
        throw EPortException("COM" + std::to_string(comNumber_) + " is not open");
    if (length <= 0)
        return;
    const qint64 written = serial_->write(static_cast<const char*>(data), length);
    if (written != length) {
        const std::string reason = serial_->errorString().toStdString();
        throw EPortException(reason);
    }
    // Hand the bytes to the driver now rather than on the next turn of the event loop: the
    // device answers each packet, so every turn saved shortens the whole load.
    serial_->flush();
    txCount_ += uint64_t(length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    trace_->RecordBytes('T', bytes, size_t(length));
    if (log_->Recording())
        log_->RecordEvent("Write " + std::to_string(length) + " bytes", bytes, size_t(length));
}

uint8_t TComPort::ReadPortChar()
{
    if (InputCount() == 0)
        throw EPortException("No received byte to read");
    const uint8_t value = uint8_t(input_[inputPos_++]);
    if (inputPos_ == input_.size()) {
        input_.clear();
        inputPos_ = 0;
    } else if (inputPos_ >= InputCompactThreshold && inputPos_ * 2 >= input_.size()) {
        input_.remove(0, inputPos_);
        inputPos_ = 0;
    }
    return value;
}

int32_t TComPort::InputCount() const { return int32_t(input_.size() - inputPos_); }

void TComPort::PurgeInput()
{
    input_.clear();
    inputPos_ = 0;
    if (!serial_->isOpen())
        return;
    // A device that cannot flush keeps its bytes; that fails nothing.
    const QScopedValueRollback<bool> applying(applying_, true);
    serial_->clear(QSerialPort::Input);
    serial_->clearError();
}

void TComPort::SetDataConsumer(std::function<void(const QByteArray&)> consumer) { consumer_ = std::move(consumer); }

void TComPort::OnReadyRead()
{
    if (failed_)
        return;
    const QByteArray data = serial_->readAll();
    if (data.isEmpty())
        return;
    rxCount_ += uint64_t(data.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    trace_->RecordBytes('R', bytes, size_t(data.size()));
    if (log_->Recording())
        log_->RecordEvent("Read " + std::to_string(data.size()) + " bytes", bytes, size_t(data.size()));
    if (consumer_) {
        auto consumer = consumer_;
        rtl::RunGuarded([&] { consumer(data); });
        return;
    }
    input_.append(data);
    if (!availQueued_) {
        availQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { RaiseAvail(); }, Qt::QueuedConnection);
    }
}

void TComPort::RaiseAvail()
{
    availQueued_ = false;
    const int32_t count = InputCount();
    if (count == 0 || consumer_ || !OnTriggerAvail)
        return;
    // The handler may unhook itself or replace the handler while it runs.
    auto handler = OnTriggerAvail;
    rtl::RunGuarded([&] { handler(this, uint16_t(std::min(count, MaxAvailCount))); });
}

// ---- failures and line state -----------------------------------------------------

void TComPort::OnSerialError(int error)
{
    const auto code = QSerialPort::SerialPortError(error);
    if (IsHarmless(code) || !serial_->isOpen() || failed_ || applying_)
        return;
    // After a fatal error the system keeps reporting it until the port is closed; closing
    // inside this signal recurses, so close once, later.
    failed_ = true;
    const std::string reason = "COM" + std::to_string(comNumber_) + " (" + openDevice_ + "): " + FailureReason(code);
    QMetaObject::invokeMethod(this, [this, reason] { rtl::RunGuarded([this, reason] { FailAfterError(reason); }); },
                              Qt::QueuedConnection);
}

std::string TComPort::FailureReason(int error) const
{
    const auto code = QSerialPort::SerialPortError(error);
    std::string systemText = serial_->errorString().toStdString();
    bool vanished = code == QSerialPort::ResourceError;
    if (const std::optional<std::string> hangUp = native::HangUpReason(*serial_)) {
        vanished = true;
        systemText = *hangUp;
    }
    if (vanished)
        return "the device or its adapter was disconnected, or the far end closed the line (" + systemText + ")";
    return std::string(FailureKind(code)) + ": " + systemText;
}

void TComPort::FailAfterError(const std::string& reason)
{
    Log("Error: " + reason);
    CloseDevice("Close after error");
    if (OnPortError) {
        auto handler = OnPortError;
        handler(this, reason);
    }
}

bool TComPort::TakeLineError() { return std::exchange(lineError_, false); }

bool TComPort::TakeBreak() { return std::exchange(breakSeen_, false); }

bool TComPort::CTS() const { return lineState_ > 0 && (lineState_ & lineCTS); }
bool TComPort::DSR() const { return lineState_ > 0 && (lineState_ & lineDSR); }
bool TComPort::DCD() const { return lineState_ > 0 && (lineState_ & lineDCD); }
bool TComPort::RING() const { return lineState_ > 0 && (lineState_ & lineRING); }

void TComPort::PollLines()
{
    if (!Open())
        return;
    // Qt's reading reports an error on a device that has no modem lines: that fails nothing.
    std::optional<QScopedValueRollback<bool>> applying;
    const std::optional<native::TLineSample> systemSample = native::SampleLines(*serial_);
    if (!systemSample)
        applying.emplace(applying_, true);
    const native::TLineSample sample = systemSample ? *systemSample : QtLineSample(*serial_);
    bool changed = false;
    if (sample.counted) {
        if (icountErrors_ >= 0 && sample.errors != icountErrors_) {
            lineError_ = true;
            changed = true;
            Log("Line error");
        }
        if (icountBreak_ >= 0 && sample.breaks != icountBreak_) {
            breakSeen_ = true;
            changed = true;
            Log("Break");
        }
        icountErrors_ = sample.errors;
        icountBreak_ = sample.breaks;
    }
    const int lines = sample.lines;
    if (lines != lineState_) {
        lineState_ = lines;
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
    if (OnTriggerTimer && Open()) {
        auto handler = OnTriggerTimer;
        rtl::RunGuarded([&] { handler(this); });
    }
}

// ---- logging and tracing -----------------------------------------------------------

void TComPort::Log(const std::string& text)
{
    if (log_->Recording())
        log_->RecordEvent(text);
}

TTraceLogState TComPort::Logging() const { return log_->State(); }
void TComPort::SetLogging(TTraceLogState state) { log_->SetState(state); }
TTraceLogState TComPort::Tracing() const { return trace_->State(); }
void TComPort::SetTracing(TTraceLogState state) { trace_->SetState(state); }
uint32_t TComPort::LogSize() const { return log_->Size(); }
void TComPort::SetLogSize(uint32_t size) { log_->SetSize(size); }
uint32_t TComPort::TraceSize() const { return trace_->Size(); }
void TComPort::SetTraceSize(uint32_t size) { trace_->SetSize(size); }
std::string TComPort::LogName() const { return log_->Name(); }
void TComPort::SetLogName(const std::string& name) { log_->SetName(name); }
std::string TComPort::TraceName() const { return trace_->Name(); }
void TComPort::SetTraceName(const std::string& name) { trace_->SetName(name); }
bool TComPort::LogHex() const { return log_->Hex; }
void TComPort::SetLogHex(bool on) { log_->Hex = on; }
bool TComPort::LogAllHex() const { return log_->AllHex; }
void TComPort::SetLogAllHex(bool on) { log_->AllHex = on; }
bool TComPort::TraceHex() const { return trace_->Hex; }
void TComPort::SetTraceHex(bool on) { trace_->Hex = on; }
bool TComPort::TraceAllHex() const { return trace_->AllHex; }
void TComPort::SetTraceAllHex(bool on) { trace_->AllHex = on; }
