#include "loader-common/exchange/LoaderExchange.h"

#include <utility>

#include "forms/Application.h"
#include "loader-common/exchange/LoaderErrors.h"
#include "rtl/Checked.h"
#include "rtl/SysUtils.h"

namespace {

const char* const DoneText = "Ok!";
const char* const FailedText = "Error!";
const char* const NoAnswerText = "Device not responce!";

} // namespace

TLoaderExchange::TLoaderExchange(const TExchangeVariant& variant, TExchangeHooks hooks)
    : variant_(variant), hooks_(std::move(hooks))
{
}

TTriggerAvailEvent TLoaderExchange::TriggerAvailHandler()
{
    return [this](TComPort* CP, uint16_t Count) { ComPortTriggerAvail(CP, Count); };
}

void TLoaderExchange::StartLoad()
{
    hooks_.Stream()->SetPosition(0);
    FBytesSent = 0;
    TComPort& port = hooks_.Port;
    if (!port.Open()) {
        port.SetOpen(true);
        hooks_.ShowPortStatus();
    }
    port.OnTriggerAvail = TriggerAvailHandler();
    port.OnPortError = [this](TComPort* CP, const std::string& reason) { ComPortError(CP, reason); };
    forms::SetCursor(forms::crHourGlass);
    SendNextPacket();
}

void TLoaderExchange::StopSilently()
{
    forms::SetCursor(forms::crDefault);
    Abort();
}

void TLoaderExchange::SendNextPacket()
{
    TMemoryStream& stream = *hooks_.Stream();
    uint8_t length[2];
    if (stream.Read(&length[0], 1) != 1) {
        forms::SetCursor(forms::crDefault);
        hooks_.SetResultText(DoneText);
        Abort();
    }
    // A stream cut inside a packet (a damaged stream file) sends nothing more.
    if (stream.Read(&length[1], 1) != 1)
        StopSilently();
    const int32_t bodyLength = length[0] * 256 + length[1];
    FSendBuffer.resize(size_t(bodyLength) + 2);
    FSendBuffer[0] = length[0];
    FSendBuffer[1] = length[1];
    if (stream.Read(FSendBuffer.data() + 2, bodyLength) != bodyLength)
        StopSilently();

    try {
        // One block write takes at most 65535 bytes.
        const int32_t packetLength = rtl::ToWord(int64_t{bodyLength} + 2);
        hooks_.Port.WritePortBlock(FSendBuffer.data(), packetLength);
        FBytesSent = rtl::Add(FBytesSent, packetLength);
        hooks_.SetResultText(std::to_string(FBytesSent));
        StartAnswerTimeout();
    } catch (...) {
        // The load ends here; the hourglass must not outlive it.
        forms::SetCursor(forms::crDefault);
        throw;
    }
}

void TLoaderExchange::StartAnswerTimeout()
{
    TTimer& timer = hooks_.AnswerTimer;
    timer.OnTimer = [this] { AnswerTimeout(); };
    timer.SetInterval(variant_.AnswerTimeoutMs);
    timer.SetEnabled(true);
    awaitingAnswer_ = true;
}

void TLoaderExchange::StopAnswerTimer()
{
    hooks_.AnswerTimer.SetEnabled(false);
    awaitingAnswer_ = false;
}

void TLoaderExchange::EndLoad()
{
    forms::SetCursor(forms::crDefault);
    StopAnswerTimer();
    hooks_.Port.OnTriggerAvail = nullptr;
}

void TLoaderExchange::EndLoadWithError(const std::string& text)
{
    EndLoad();
    if (variant_.TimeoutShowsError)
        hooks_.SetResultText(FailedText);
    rtl::ShowError(text);
}

void TLoaderExchange::AnswerTimeout() { EndLoadWithError(NoAnswerText); }

void TLoaderExchange::ComPortError(TComPort*, const std::string& reason)
{
    // Outside a wait there is no load for the failure to end.
    if (!awaitingAnswer_)
        return;
    EndLoadWithError(reason);
}

void TLoaderExchange::ShowErrorCode(std::string_view text)
{
    if (variant_.ErrorCodeBox == rtl::MessageKind::Plain)
        rtl::ShowMessage(std::string(text));
    else
        rtl::ShowError(std::string(text));
}

bool TLoaderExchange::CheckAnswer(uint8_t answer)
{
    const TLoaderErrMsg* error = FindLoaderError(answer);
    if (!error)
        return true;
    ShowErrorCode(error->ErrText);
    return false;
}

void TLoaderExchange::ComPortTriggerAvail(TComPort*, uint16_t Count)
{
    // Bytes that come while no stream is held (the test terminal hooks the handler again
    // before any load) answer no packet.
    if (!hooks_.Stream())
        return;
    StopAnswerTimer();
    for (uint16_t i = 0; i < Count; ++i) {
        const uint8_t answer = hooks_.Port.ReadPortChar();
        if (variant_.UnhookBeforeErrorBox) {
            const TLoaderErrMsg* error = FindLoaderError(answer);
            if (!error)
                continue;
            EndLoad();
            ShowErrorCode(error->ErrText);
        } else {
            if (CheckAnswer(answer))
                continue;
            EndLoad();
        }
        hooks_.SetResultText("");
        return;
    }
    // However many acknowledgements one event brings, one packet follows.
    SendNextPacket();
}
