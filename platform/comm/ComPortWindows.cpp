/*
 * Carries out the line settings through the Win32 DCB structure of an open port. Hang-up reasons
 * and line samples are not available here, so both queries answer nothing.
 */
#include "comm/ComPortNative.h"

#include <QSerialPort>

#include <windows.h>

namespace native {

bool ApplySettings(QSerialPort& serial, const TSettings& settings, const std::function<void(const std::string&)>&)
{
    HANDLE handle = serial.handle();
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // The current DCB is read first, so the fields not assigned below go back to the driver
    // unchanged.
    if (!::GetCommState(handle, &dcb))
        throw EPortException(serial.errorString().toStdString());
    dcb.fOutxCtsFlow = settings.rtsCts;
    // A handshake takes precedence: settings.rts counts only while rtsCts is false, and
    // settings.dtr likewise.
    dcb.fRtsControl =
        settings.rtsCts ? RTS_CONTROL_HANDSHAKE : (settings.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
    dcb.fOutxDsrFlow = settings.dtrDsr;
    dcb.fDtrControl =
        settings.dtrDsr ? DTR_CONTROL_HANDSHAKE : (settings.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE);
    dcb.fOutX = settings.xonTransmit;
    dcb.fInX = settings.xonReceive;
    dcb.XonChar = char(settings.xonChar);
    dcb.XoffChar = char(settings.xoffChar);
    if (!::SetCommState(handle, &dcb))
        throw EPortException("SetCommState failed");
    return true;
}

std::optional<std::string> HangUpReason(QSerialPort&) { return std::nullopt; }

std::optional<TLineSample> SampleLines(QSerialPort&) { return std::nullopt; }

} // namespace native
