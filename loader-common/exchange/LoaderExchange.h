#pragma once
// The packet-by-packet exchange with the device's bootloader, shared by both loaders: each
// packet of the held stream goes out in one block write, and the device's one-byte answer
// decides whether the next one follows.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/ComPort.h"
#include "forms/Timer.h"
#include "rtl/Classes.h"
#include "rtl/Dialogs.h"

// The points in which the two loaders' exchanges differ.
struct TExchangeVariant {
    // Wait for the first answer byte, counted from the moment a packet was queued.
    int AnswerTimeoutMs;
    // The box that shows a device error code.
    rtl::MessageKind ErrorCodeBox;
    // True: the load is ended and the handler unhooked before the error code's box opens,
    // so no answer is judged while it is open.
    bool UnhookBeforeErrorBox;
    // True: a time-out puts "Error!" into the result panel; false: the panel keeps the count.
    bool TimeoutShowsError;
};

inline constexpr TExchangeVariant OstremAExchange{100000, rtl::MessageKind::Plain, false, true};
inline constexpr TExchangeVariant OstremBExchange{1000, rtl::MessageKind::Error, true, false};

// What the exchange uses of its window.
struct TExchangeHooks {
    TComPort& Port;
    TTimer& AnswerTimer;
    // The stream to load, owned by the window; nullptr while none is held.
    std::function<TMemoryStream*()> Stream;
    // The second status-bar panel: the byte count and the result.
    std::function<void(const std::string&)> SetResultText;
    // Refreshes the port description once the load has opened the port.
    std::function<void()> ShowPortStatus;
};

class TLoaderExchange {
public:
    TLoaderExchange(const TExchangeVariant& variant, TExchangeHooks hooks);

    // Everything of a load after its stream has been chosen: rewind, count from 0, open
    // the port when closed, hook the answer handler, hourglass, first packet.
    void StartLoad();

    // Sends the next packet of the held stream; at its end (or inside a damaged packet)
    // the load stops through the silent abort.
    void SendNextPacket();
    void StartAnswerTimeout();
    void AnswerTimeout();
    // False, after the error code's box has been closed, when the answer is an error code.
    bool CheckAnswer(uint8_t answer);
    void ComPortTriggerAvail(TComPort* CP, uint16_t Count);
    // The port failed while a packet waits for its answer: the load ends at once.
    void ComPortError(TComPort* CP, const std::string& reason);

    // The answer handler as StartLoad hooks it; the test terminal hooks it again on closing.
    TTriggerAvailEvent TriggerAvailHandler();

    int32_t BytesSent() const { return FBytesSent; }
    const std::vector<uint8_t>& SendBuffer() const { return FSendBuffer; }
    const TExchangeVariant& Variant() const { return variant_; }
    // For tests only: a shorter wait than the product's.
    void SetAnswerTimeoutMs(int milliseconds) { variant_.AnswerTimeoutMs = milliseconds; }

private:
    [[noreturn]] void StopSilently();
    void StopAnswerTimer();
    // Default cursor, timer off, answer handler unhooked.
    void EndLoad();
    void EndLoadWithError(const std::string& text);
    void ShowErrorCode(std::string_view text);

    TExchangeVariant variant_;
    TExchangeHooks hooks_;
    std::vector<uint8_t> FSendBuffer;
    int32_t FBytesSent = 0;
    bool awaitingAnswer_ = false;
};
