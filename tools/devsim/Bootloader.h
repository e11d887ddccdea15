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
enum class TPacketFate {
    Answered,   // judged and, when sound, applied
    Rejected,   // an error answer is forced on it: decoded but not applied
    Unanswered, // applied, but its answer is lost
};

struct TPacketReport {
    std::optional<TCommandRecord> Record;
    // The device's own failure answer; none means the packet is acknowledged.
    std::optional<std::uint8_t> Error;
    bool Finished = false;
    // Why the packet failed, for the log.
    std::string Problem;
};

// Judges and applies the packets of a stream, one at a time.
class TBootloader {
public:
    // Page size of the prepare-page command when no configuration file is given.
    static constexpr int DefaultPageSize = 128;

    // Without a config the signature is not checked and bodies are plain; with one, bodies are
    // decrypted when it gives a key, unless plain is set. A flash size of 0 takes the format's.
    TBootloader(std::optional<TDeviceConfig> config, bool plain, std::unique_ptr<TStreamFormat> format,
                std::size_t flashSize = 0);

    // payload: the N bytes that follow a packet's count, body and CRC.
    TPacketReport Handle(const std::vector<std::uint8_t>& payload, TPacketFate fate);

    const TFlashModel& Flash() const { return FFlash; }

private:
    std::optional<std::vector<std::uint8_t>> Decrypt(const std::vector<std::uint8_t>& body);
    bool SignatureMatches(const std::vector<std::uint8_t>& body) const;

    std::optional<TDeviceConfig> FConfig;
    std::optional<TBodyCipher> FCipher;
    std::unique_ptr<TStreamFormat> FFormat;
    TFlashModel FFlash;
    // After a lost answer the loader may give up and start a new build, whose chain starts over.
    bool FMayRestartChain = false;
};

} // namespace devsim
