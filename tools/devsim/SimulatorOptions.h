#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace devsim {

struct SimulatorOptions {
    std::string configPath;
    bool plain = false;
    std::string format = "a";
    // Sent in one write for every acknowledged packet.
    std::vector<std::uint8_t> ackBytes{0x06};
    // Packet numbers count from 1; 0 means never.
    long errorAt = 0;
    std::uint8_t errorCode = 0;
    long silentAt = 0;
    long vanishAt = 0;
    long delayMs = 0;
    long baud = 0;
    std::string flashOut;
    // Bytes; 0 takes the format's whole address range.
    std::size_t flashSize = 0;
    bool log = false;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError for an unknown option or a bad value.
SimulatorOptions ParseSimulatorOptions(const std::vector<std::string>& args);

const char* SimulatorUsage();

} // namespace devsim
