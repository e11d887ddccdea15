#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EUsageError for an unknown option or a bad value.
TSimulatorOptions ParseSimulatorOptions(const std::vector<std::string>& args);

const char* SimulatorUsage();

} // namespace devsim
