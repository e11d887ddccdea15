#include "tools/devsim/Bootloader.h"

#include <algorithm>

#include "tools/devsim/Crc16.h"

namespace devsim {

Bootloader::Bootloader(std::optional<DeviceConfig> config, bool plain, std::unique_ptr<StreamFormat> format,
                       std::size_t flashSize)
    : config_(std::move(config))
    , format_(std::move(format))
    , flash_(flashSize != 0 ? flashSize : format_->DefaultFlashSize())
{
    if (config_ && !plain && !config_->aesKey.empty())
        cipher_.emplace(config_->aesKey, config_->initialVector);
}

bool Bootloader::SignatureMatches(const std::vector<std::uint8_t>& body) const
{
    if (!config_)
        return true;
    return body.size() >= 4 && std::equal(config_->signature.begin(), config_->signature.end(), body.begin());
}

std::optional<std::vector<std::uint8_t>> Bootloader::Decrypt(const std::vector<std::uint8_t>& body)
{
    if (!cipher_)
        return body;
    if (body.size() % 16 != 0)
        return std::nullopt;
    auto plain = cipher_->Decrypt(body, false);
    if (!SignatureMatches(plain) && mayRestartChain_) {
        auto fromStart = cipher_->Decrypt(body, true);
        if (SignatureMatches(fromStart))
            plain = std::move(fromStart);
    }
    cipher_->Advance(body);
    return plain;
}

PacketReport Bootloader::Handle(const std::vector<std::uint8_t>& payload, PacketFate fate)
{
    PacketReport report;
    const auto fail = [&report](std::uint8_t code, const char* why) {
        report.error = code;
        report.problem = why;
    };
    if (payload.size() < 2) {
        fail(kAnswerFormatError, "no room for the CRC");
    } else {
        const std::vector<std::uint8_t> body(payload.begin(), payload.end() - 2);
        const auto sentCrc = static_cast<std::uint16_t>(payload[payload.size() - 2] << 8 | payload.back());
        if (Crc16(body.data(), body.size()) != sentCrc) {
            fail(kAnswerCrcError, "CRC mismatch");
        } else if (const auto plain = Decrypt(body); !plain) {
            fail(kAnswerFormatError, "body is not a whole number of cipher blocks");
        } else if (!SignatureMatches(*plain)) {
            fail(kAnswerFormatError, "signature mismatch");
        } else if (!(report.record = format_->Decode(*plain))) {
            fail(kAnswerFormatError, "malformed command record");
        } else if (fate != PacketFate::Rejected) {
            const int pageSize = config_ ? config_->pageSize : kDefaultPageSize;
            const ApplyResult applied = format_->Apply(*report.record, flash_, pageSize);
            report.finished = applied.finished;
            if (applied.error) {
                fail(*applied.error,
                     *applied.error == kAnswerInvalidArea ? "range outside the flash" : "command refused");
            }
        }
    }

    // The loader stops at an error and starts its next build, and its chain, afresh.
    const bool streamOver = report.error || report.finished || fate == PacketFate::Rejected;
    if (cipher_ && streamOver)
        cipher_->Restart();
    mayRestartChain_ = fate == PacketFate::Unanswered;
    return report;
}

} // namespace devsim
