#include "comm/ComPort.h"

#include <QScopedValueRollback>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

#include "comm/PortMap.h"
#include "comm/PortRegistry.h"
#include "comm/TrafficRecorder.h"
#include "rtl/Guard.h"

namespace {

constexpr int MaxAvailCount = 65535;
// Drop consumed input from the front once this much has been read.
constexpr int InputCompactThreshold = 4096;

enum ModemLine : int { lineCTS = 1, lineDSR = 2, lineDCD = 4, lineRING = 8 };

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

void TComPort::SetBaud(int32_t value)
{
    baud_ = value;
    ReapplyIfOpen();
}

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

void TComPort::SetDataBits(uint16_t value)
{
    dataBits_ = value;
    ReapplyIfOpen();
}

void TComPort::SetStopBits(uint16_t value)
{
    stopBits_ = value;
    ReapplyIfOpen();
}

void TComPort::SetParity(TParity value)
{
    parity_ = value;
    ReapplyIfOpen();
}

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

void TComPort::SetHWFlowOptions(THWFlowOptionSet options)
{
    hwFlow_ = options;
    ReapplyIfOpen();
}

void TComPort::SetSWFlowOptions(TSWFlowOptions options)
{
    swFlow_ = options;
    ReapplyIfOpen();
}

void TComPort::SetXOnChar(uint8_t value)
{
    xonChar_ = value;
    ReapplyIfOpen();
}

void TComPort::SetXOffChar(uint8_t value)
{
    xoffChar_ = value;
    ReapplyIfOpen();
}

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
    const bool rtsCts = (hwFlow_ & (HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS))) != 0;
    const bool xonTransmit = swFlow_ == swfTransmit || swFlow_ == swfBoth;
    const bool xonReceive = swFlow_ == swfReceive || swFlow_ == swfBoth;
#ifdef __linux__
    // Linux has no DTR/DSR handshake; hwfUseDTR/hwfRequireDSR leave DTR at its level.
    const int fd = int(serial_->handle());
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        throw EPortException(SystemErrorText(errno));
    tio.c_cflag &= ~tcflag_t(PARODD | CMSPAR);
    if (parity_ == pOdd || parity_ == pMark)
        tio.c_cflag |= PARODD;
    if (parity_ == pMark || parity_ == pSpace)
        tio.c_cflag |= CMSPAR;
    tio.c_cflag &= ~tcflag_t(CRTSCTS);
    if (rtsCts)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (xonTransmit)
        tio.c_iflag |= IXON;
    if (xonReceive)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = cc_t(xonChar_);
    tio.c_cc[VSTOP] = cc_t(xoffChar_);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EPortException(SystemErrorText(errno));
    // A pseudo-terminal has no parity and refuses PARENB, as it refuses DTR: tolerate that.
    const bool parityOn = parity_ != pNone;
    if (((tio.c_cflag & PARENB) != 0) != parityOn) {
        tio.c_cflag ^= PARENB;
        if (::tcsetattr(fd, TCSANOW, &tio) != 0)
            Log("Parity not supported by " + serial_->portName().toStdString() + ": " + SystemErrorText(errno));
    }
#elif defined(_WIN32)
    const bool dtrDsr = (hwFlow_ & (HWFlowBit(hwfUseDTR) | HWFlowBit(hwfRequireDSR))) != 0;
    HANDLE handle = serial_->handle();
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(handle, &dcb))
        throw EPortException(serial_->errorString().toStdString());
    dcb.fOutxCtsFlow = rtsCts;
    dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : (rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
    dcb.fOutxDsrFlow = dtrDsr;
    dcb.fDtrControl = dtrDsr ? DTR_CONTROL_HANDSHAKE : (dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE);
    dcb.fOutX = xonTransmit;
    dcb.fInX = xonReceive;
    dcb.XonChar = char(xonChar_);
    dcb.XoffChar = char(xoffChar_);
    if (!::SetCommState(handle, &dcb))
        throw EPortException("SetCommState failed");
#else
    // Elsewhere only what Qt offers: one of the two modes, with the default characters.
    serial_->setFlowControl(rtsCts ? QSerialPort::HardwareControl
                                   : (swFlow_ != swfNone ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl));
    serial_->clearError();
#endif
}

// A pseudo-terminal has no DTR or RTS line; a refusal changes nothing else.
void TComPort::ApplySignals()
{
    const QScopedValueRollback<bool> applying(applying_, true);
    serial_->setDataTerminalReady(dtr_);
    const bool rtsCts = (hwFlow_ & (HWFlowBit(hwfUseRTS) | HWFlowBit(hwfRequireCTS))) != 0;
    if (!rtsCts)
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
#ifdef __linux__
    // A line that has hung up (adapter unplugged, a pseudo-terminal's far end closed) refuses
    // every request, where Qt's text may be left over from an earlier call (ENOTTY from the
    // modem lines of a pseudo-terminal): ask the line itself.
    termios tio{};
    if (::tcgetattr(int(serial_->handle()), &tio) != 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
        vanished = true;
        systemText = SystemErrorText(errno);
    }
#endif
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
    bool changed = false;
    int lines = -1;
#ifdef __linux__
    // Read the lines directly: through Qt a pseudo-terminal would report an error each time.
    const int fd = int(serial_->handle());
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) == 0)
        lines = ((bits & TIOCM_CTS) ? lineCTS : 0) | ((bits & TIOCM_DSR) ? lineDSR : 0) |
                ((bits & TIOCM_CAR) ? lineDCD : 0) | ((bits & TIOCM_RNG) ? lineRING : 0);
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) == 0) {
        const int errors = counts.frame + counts.parity + counts.overrun + counts.buf_overrun;
        if (icountErrors_ >= 0 && errors != icountErrors_) {
            lineError_ = true;
            changed = true;
            Log("Line error");
        }
        if (icountBreak_ >= 0 && counts.brk != icountBreak_) {
            breakSeen_ = true;
            changed = true;
            Log("Break");
        }
        icountErrors_ = errors;
        icountBreak_ = counts.brk;
    }
#else
    const QScopedValueRollback<bool> applying(applying_, true);
    const QSerialPort::PinoutSignals pins = serial_->pinoutSignals();
    if (serial_->error() == QSerialPort::NoError)
        lines = ((pins & QSerialPort::ClearToSendSignal) ? lineCTS : 0) |
                ((pins & QSerialPort::DataSetReadySignal) ? lineDSR : 0) |
                ((pins & QSerialPort::DataCarrierDetectSignal) ? lineDCD : 0) |
                ((pins & QSerialPort::RingIndicatorSignal) ? lineRING : 0);
    serial_->clearError();
#endif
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
