#include "loader-common/exchange/LoaderExchange.h"

#include <algorithm>
#include <limits>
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

int64_t WireTimeMs(int64_t bytes, int32_t baud, int dataBits, TParity parity, int stopHalfBits)
{
    if (bytes <= 0 || baud <= 0)
        return 0;
    const int64_t halfBitsPerByte = 2 * (1 + int64_t(dataBits) + (parity == pNone ? 0 : 1)) + stopHalfBits;
    const int64_t halfBitMilliseconds = bytes * halfBitsPerByte * 1000;
    const int64_t halfBitsPerSecond = 2 * int64_t(baud);
    return (halfBitMilliseconds + halfBitsPerSecond - 1) / halfBitsPerSecond;
}

int64_t WireTimeMs(int64_t bytes, const TComPort& port)
{
    return WireTimeMs(bytes, port.Baud(), port.DataBits(), port.Parity(), 2 * int(port.StopBits()));
}

TLoaderExchange::TLoaderExchange(const TExchangeVariant& variant, TExchangeHooks hooks)
    : FVariant(variant)
    , FHooks(std::move(hooks))
{}

TTriggerAvailEvent TLoaderExchange::TriggerAvailHandler()
{
    return [this](TComPort* CP, uint16_t Count) { ComPortTriggerAvail(CP, Count); };
}

void TLoaderExchange::StartLoad(std::shared_ptr<TMemoryStream> stream)
{
    // The answer an earlier load still waits for belongs to none of this load's packets.
    if (FAwaitingAnswer)
        StopAnswerTimer();
    FStream = std::move(stream);
    FStream->SetPosition(0);
    FBytesSent = 0;
    TComPort& port = FHooks.Port;
    if (!port.Open()) {
        port.SetOpen(true);
        FHooks.ShowPortStatus();
    }
    // Nothing received before the first packet can answer it.
    port.PurgeInput();
    port.OnTriggerAvail = TriggerAvailHandler();
    port.OnPortError = [this](TComPort* CP, const std::string& reason) { ComPortError(CP, reason); };
    forms::SetCursor(forms::crHourGlass);
    SendNextPacket();
}

void TLoaderExchange::StopSilently()
{
    forms::SetCursor(forms::crDefault);
    FStream.reset();
    Abort();
}

void TLoaderExchange::SendNextPacket()
{
    if (!FStream)
        StopSilently();
    TMemoryStream& stream = *FStream;
    uint8_t length[2];
    if (stream.Read(&length[0], 1) != 1) {
        FHooks.SetResultText(DoneText);
        StopSilently();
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
        FHooks.Port.WritePortBlock(FSendBuffer.data(), packetLength);
        FBytesSent = rtl::Add(FBytesSent, packetLength);
        FHooks.SetResultText(std::to_string(FBytesSent));
        StartAnswerTimeout();
    } catch (...) {
        // The load ends here; the hourglass must not outlive it.
        forms::SetCursor(forms::crDefault);
        FStream.reset();
        throw;
    }
}

void TLoaderExchange::StartAnswerTimeout()
{
    TTimer& timer = FHooks.AnswerTimer;
    timer.OnTimer = [this] { AnswerTimeout(); };
    // The device's time to answer counts from the packet's last byte, which at a slow line
    // leaves long after the packet was queued.
    const int64_t wait = FVariant.AnswerTimeoutMs + WireTimeMs(int64_t(FSendBuffer.size()), FHooks.Port);
    timer.SetInterval(int(std::min<int64_t>(wait, std::numeric_limits<int>::max())));
    timer.SetEnabled(true);
    FAwaitingAnswer = true;
}

void TLoaderExchange::StopAnswerTimer()
{
    FHooks.AnswerTimer.SetEnabled(false);
    FAwaitingAnswer = false;
}

void TLoaderExchange::EndLoad()
{
    forms::SetCursor(forms::crDefault);
    StopAnswerTimer();
    FHooks.Port.OnTriggerAvail = nullptr;
    // The window may reuse the room of a stream no load holds.
    FStream.reset();
}

void TLoaderExchange::EndLoadWithError(const std::string& text)
{
    EndLoad();
    if (FVariant.TimeoutShowsError)
        FHooks.SetResultText(FailedText);
    rtl::ShowError(text);
}

void TLoaderExchange::AnswerTimeout() { EndLoadWithError(NoAnswerText); }

void TLoaderExchange::StopForPortUser(const std::string& portUser)
{
    if (!FAwaitingAnswer)
        return;
    EndLoad();
    rtl::ShowMessage("Loading stopped at " + std::to_string(FBytesSent) + " bytes sent: " + portUser +
                     " takes over the port. Load again to send the whole stream.");
}

void TLoaderExchange::ComPortError(TComPort*, const std::string& reason)
{
    // Outside a wait there is no load for the failure to end.
    if (!FAwaitingAnswer)
        return;
    EndLoadWithError(reason);
}

void TLoaderExchange::ShowErrorCode(std::string_view text)
{
    if (FVariant.ErrorCodeBox == rtl::MessageKind::Plain)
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
    // Bytes that answer no sent packet: before the first load (the test terminal hooks the
    // handler on closing), after a load has ended, or while an error code's box is open.
    if (!FAwaitingAnswer)
        return;
    StopAnswerTimer();
    for (uint16_t i = 0; i < Count; ++i) {
        const uint8_t answer = FHooks.Port.ReadPortChar();
        if (FVariant.UnhookBeforeErrorBox) {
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
        FHooks.SetResultText("");
        return;
    }
    // However many acknowledgements one event brings, one packet follows.
    SendNextPacket();
}
