#include "tools/devsim/Bootloader.h"

#include <algorithm>

#include "tools/devsim/Crc16.h"

namespace devsim {

TBootloader::TBootloader(std::optional<TDeviceConfig> config, bool plain, std::unique_ptr<TStreamFormat> format,
                         std::size_t flashSize)
    : FConfig(std::move(config))
    , FFormat(std::move(format))
    , FFlash(flashSize != 0 ? flashSize : FFormat->DefaultFlashSize())
{
    if (FConfig && !plain && !FConfig->AesKey.empty())
        FCipher.emplace(FConfig->AesKey, FConfig->InitialVector);
}

bool TBootloader::SignatureMatches(const std::vector<std::uint8_t>& body) const
{
    if (!FConfig)
        return true;
    return body.size() >= 4 && std::equal(FConfig->Signature.begin(), FConfig->Signature.end(), body.begin());
}

std::optional<std::vector<std::uint8_t>> TBootloader::Decrypt(const std::vector<std::uint8_t>& body)
{
    if (!FCipher)
        return body;
    if (body.size() % 16 != 0)
        return std::nullopt;
    auto plain = FCipher->Decrypt(body, false);
    if (!SignatureMatches(plain) && FMayRestartChain) {
        auto fromStart = FCipher->Decrypt(body, true);
        if (SignatureMatches(fromStart))
            plain = std::move(fromStart);
    }
    FCipher->Advance(body);
    return plain;
}

TPacketReport TBootloader::Handle(const std::vector<std::uint8_t>& payload, TPacketFate fate)
{
    TPacketReport report;
    const auto fail = [&report](std::uint8_t code, const char* why) {
        report.Error = code;
        report.Problem = why;
    };
    if (payload.size() < 2) {
        fail(AnswerFormatError, "no room for the CRC");
    } else {
        const std::vector<std::uint8_t> body(payload.begin(), payload.end() - 2);
        const auto sentCrc = static_cast<std::uint16_t>(payload[payload.size() - 2] << 8 | payload.back());
        if (Crc16(body.data(), body.size()) != sentCrc) {
            fail(AnswerCrcError, "CRC mismatch");
        } else if (const auto plain = Decrypt(body); !plain) {
            fail(AnswerFormatError, "body is not a whole number of cipher blocks");
        } else if (!SignatureMatches(*plain)) {
            fail(AnswerFormatError, "signature mismatch");
        } else if (!(report.Record = FFormat->Decode(*plain))) {
            fail(AnswerFormatError, "malformed command record");
        } else if (fate != TPacketFate::Rejected) {
            const int pageSize = FConfig ? FConfig->PageSize : DefaultPageSize;
            const TApplyResult applied = FFormat->Apply(*report.Record, FFlash, pageSize);
            report.Finished = applied.Finished;
            if (applied.Error) {
                fail(*applied.Error,
                     *applied.Error == AnswerInvalidArea ? "range outside the flash" : "command refused");
            }
        }
    }

    // The loader stops at an error and starts its next build, and its chain, afresh.
    const bool streamOver = report.Error || report.Finished || fate == TPacketFate::Rejected;
    if (FCipher && streamOver)
        FCipher->Restart();
    FMayRestartChain = fate == TPacketFate::Unanswered;
    return report;
}

} // namespace devsim
