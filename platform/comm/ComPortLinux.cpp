#include "comm/ComPortNative.h"

#include <QSerialPort>

#include <cerrno>

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace native {

// Linux has no DTR/DSR handshake; hwfUseDTR/hwfRequireDSR leave DTR at its level.
bool ApplySettings(QSerialPort& serial, const TSettings& settings, const std::function<void(const std::string&)>& note)
{
    const int fd = int(serial.handle());
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        throw EPortException(SystemErrorText(errno));
    tio.c_cflag &= ~tcflag_t(PARODD | CMSPAR);
    if (settings.parity == pOdd || settings.parity == pMark)
        tio.c_cflag |= PARODD;
    if (settings.parity == pMark || settings.parity == pSpace)
        tio.c_cflag |= CMSPAR;
    tio.c_cflag &= ~tcflag_t(CRTSCTS);
    if (settings.rtsCts)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (settings.xonTransmit)
        tio.c_iflag |= IXON;
    if (settings.xonReceive)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = cc_t(settings.xonChar);
    tio.c_cc[VSTOP] = cc_t(settings.xoffChar);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        throw EPortException(SystemErrorText(errno));
    // A pseudo-terminal has no parity and refuses PARENB, as it refuses DTR: tolerate that.
    const bool parityOn = settings.parity != pNone;
    if (((tio.c_cflag & PARENB) != 0) != parityOn) {
        tio.c_cflag ^= PARENB;
        if (::tcsetattr(fd, TCSANOW, &tio) != 0)
            note("Parity not supported by " + serial.portName().toStdString() + ": " + SystemErrorText(errno));
    }
    return true;
}

// A line that has hung up (adapter unplugged, a pseudo-terminal's far end closed) refuses
// every request, where Qt's text may be left over from an earlier call (ENOTTY from the
// modem lines of a pseudo-terminal): ask the line itself.
std::optional<std::string> HangUpReason(QSerialPort& serial)
{
    termios tio{};
    if (::tcgetattr(int(serial.handle()), &tio) != 0 && (errno == EIO || errno == ENXIO || errno == ENODEV))
        return SystemErrorText(errno);
    return std::nullopt;
}

// Read the lines directly: through Qt a pseudo-terminal would report an error each time.
std::optional<TLineSample> SampleLines(QSerialPort& serial)
{
    const int fd = int(serial.handle());
    TLineSample sample;
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) == 0)
        sample.lines = ((bits & TIOCM_CTS) ? lineCTS : 0) | ((bits & TIOCM_DSR) ? lineDSR : 0) |
            ((bits & TIOCM_CAR) ? lineDCD : 0) | ((bits & TIOCM_RNG) ? lineRING : 0);
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) == 0) {
        sample.counted = true;
        sample.errors = counts.frame + counts.parity + counts.overrun + counts.buf_overrun;
        sample.breaks = counts.brk;
    }
    return sample;
}

} // namespace native
