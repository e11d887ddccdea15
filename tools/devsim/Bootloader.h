#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/BodyCipher.h"
#include "tools/devsim/DeviceConfig.h"
#include "tools/devsim/FlashModel.h"
#include "tools/devsim/StreamFormat.h"

namespace devsim {

// What the far end does with a packet apart from judging it.
enum class PacketFate {
    Answered, // judged and, when sound, applied
    Rejected, // an error answer is forced on it: decoded but not applied
    Unanswered, // applied, but its answer is lost
};

struct PacketReport {
    std::optional<CommandRecord> record;
    // The device's own failure answer; none means the packet is acknowledged.
    std::optional<std::uint8_t> error;
    bool finished = false;
    // Why the packet failed, for the log.
    std::string problem;
};

// Judges and applies the packets of a stream, one at a time.
class Bootloader {
public:
    // Page size of the prepare-page command when no configuration file is given.
    static constexpr int kDefaultPageSize = 128;

    // Without a config the signature is not checked and bodies are plain; with one, bodies are
    // decrypted when it gives a key, unless plain is set. A flash size of 0 takes the format's.
    Bootloader(std::optional<DeviceConfig> config, bool plain, std::unique_ptr<StreamFormat> format,
               std::size_t flashSize = 0);

    // payload: the N bytes that follow a packet's count, body and CRC.
    PacketReport Handle(const std::vector<std::uint8_t>& payload, PacketFate fate);

    const FlashModel& Flash() const { return flash_; }

private:
    std::optional<std::vector<std::uint8_t>> Decrypt(const std::vector<std::uint8_t>& body);
    bool SignatureMatches(const std::vector<std::uint8_t>& body) const;

    std::optional<DeviceConfig> config_;
    std::optional<BodyCipher> cipher_;
    std::unique_ptr<StreamFormat> format_;
    FlashModel flash_;
    // After a lost answer the loader may give up and start a new build, whose chain starts over.
    bool mayRestartChain_ = false;
};

} // namespace devsim
