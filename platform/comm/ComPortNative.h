#pragma once
// What the serial-port component asks of the system beneath Qt. Each system has its own
// source file (ComPortLinux.cpp, ComPortWindows.cpp, and ComPortQtOnly.cpp for the others),
// and CMake builds the one for the target. Where a system has no call of its own, the
// component uses what Qt offers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "comm/ComPort.h"

class QSerialPort;

namespace native {

enum TModemLine : int { lineCTS = 1, lineDSR = 2, lineDCD = 4, lineRING = 8 };

// The line settings that Qt cannot apply: both handshakes at once, the XON/XOFF characters,
// and parity bits that Qt leaves behind.
struct TSettings {
    TParity parity;
    bool rtsCts;
    bool dtrDsr;
    bool xonTransmit;
    bool xonReceive;
    uint8_t xonChar;
    uint8_t xoffChar;
    // The levels of DTR and RTS where no handshake drives them.
    bool dtr;
    bool rts;
};

// Applies the settings to the open port and returns true, or returns false where the system
// has no call for them. Raises EPortException when the system refuses them; a refusal that
// leaves the port usable goes to note.
bool ApplySettings(QSerialPort& serial, const TSettings& settings, const std::function<void(const std::string&)>& note);

// The system's reason when the line has hung up (an adapter unplugged, a pseudo-terminal's
// far end closed); nothing when it has not, or where the system cannot tell.
std::optional<std::string> HangUpReason(QSerialPort& serial);

struct TLineSample {
    // TModemLine bits, or -1 when the lines cannot be read.
    int lines = -1;
    // Whether errors and breaks were read: running counts that the driver keeps.
    bool counted = false;
    int errors = 0;
    int breaks = 0;
};

// The modem lines and counts as the system reports them; nothing where it has no call.
std::optional<TLineSample> SampleLines(QSerialPort& serial);

} // namespace native
