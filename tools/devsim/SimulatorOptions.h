#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"

namespace devsim {

struct TSimulatorOptions {
    std::string ConfigPath;
    bool Plain = false;
    std::string Format = "a";
    // Sent in one write for every acknowledged packet.
    std::vector<std::uint8_t> AckBytes{0x06};
    // Packet numbers count from 1; 0 means never.
    long ErrorAt = 0;
    std::uint8_t ErrorCode = 0;
    long SilentAt = 0;
    long VanishAt = 0;
    long DelayMs = 0;
    long Baud = 0;
    std::string FlashOut;
    // Bytes; 0 takes the format's whole address range.
    std::size_t FlashSize = 0;
    bool Log = false;
    bool Help = false;
};

// A command line the simulator cannot run with: shown with the usage text, exit status 2.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

// Raises EUsageError for an unknown option or a bad value.
TSimulatorOptions ParseSimulatorOptions(const std::vector<std::string>& args);

const char* SimulatorUsage();

} // namespace devsim
