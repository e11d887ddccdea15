#pragma once
// The packet-by-packet exchange with the device's bootloader, shared by both loaders: each
// packet of the held stream goes out in one block write, and the device's one-byte answer
// decides whether the next one follows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/ComPort.h"
#include "forms/Timer.h"
#include "rtl/Classes.h"
#include "rtl/Dialogs.h"

// The points in which the two loaders' exchanges differ.
struct TExchangeVariant {
    // Wait for the first answer byte once the packet's last byte is due to have left; the
    // wait starts when the packet is queued, so its time on the wire is added to this.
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

// The time the bytes take on the wire, rounded up to whole milliseconds: each byte is a start
// bit, its data bits, a parity bit unless pNone, and its stop bits, given in halves (2, 3, 4).
int64_t WireTimeMs(int64_t bytes, int32_t baud, int dataBits, TParity parity, int stopHalfBits);
// The same at the port's line settings.
int64_t WireTimeMs(int64_t bytes, const TComPort& port);

// What the exchange uses of its window.
struct TExchangeHooks {
    TComPort& Port;
    TTimer& AnswerTimer;
    // The second status-bar panel: the byte count and the result.
    std::function<void(const std::string&)> SetResultText;
    // Refreshes the port description once the load has opened the port.
    std::function<void()> ShowPortStatus;
};

class TLoaderExchange {
public:
    TLoaderExchange(const TExchangeVariant& variant, TExchangeHooks hooks);

    // Everything of a load after its stream has been built or read whole: rewind, count
    // from 0, open the port when closed, hook the answer handler, hourglass, first packet.
    // The exchange shares the stream until the load ends, so a new build in the window
    // cannot change what a running load sends. A load still waiting for its answer is
    // given up: bytes received so far answer no packet of the new load.
    void StartLoad(std::shared_ptr<TMemoryStream> stream);

    // Sends the next packet of the load's stream; at its end (or inside a damaged packet)
    // the load stops through the silent abort.
    void SendNextPacket();
    void StartAnswerTimeout();
    void AnswerTimeout();
    // False, after the error code's box has been closed, when the answer is an error code.
    bool CheckAnswer(uint8_t answer);
    // Judges the bytes only while a sent packet waits for its answer; otherwise (no load,
    // a load that has ended, a nested call while an error box is open) they answer no
    // packet and nothing happens.
    void ComPortTriggerAvail(TComPort* CP, uint16_t Count);
    // The port failed while a packet waits for its answer: the load ends at once.
    void ComPortError(TComPort* CP, const std::string& reason);

    // Something else is about to use the port (portUser: "the test terminal", say), and the
    // answer a waiting packet expects would go astray or be lost, leaving the load to end as if
    // the device had not answered. A load that waits for an answer ends here instead: default
    // cursor, timer off, handler unhooked, the count kept in the result panel, and one plain
    // message that names the bytes sent and portUser. A load not running is left alone.
    void StopForPortUser(const std::string& portUser);

    // The answer handler as StartLoad hooks it; the test terminal hooks it again on closing.
    TTriggerAvailEvent TriggerAvailHandler();

    bool AwaitingAnswer() const { return FAwaitingAnswer; }
    int32_t BytesSent() const { return FBytesSent; }
    const std::vector<uint8_t>& SendBuffer() const { return FSendBuffer; }
    const TExchangeVariant& Variant() const { return FVariant; }
    // For tests only: a shorter wait than the product's.
    void SetAnswerTimeoutMs(int milliseconds) { FVariant.AnswerTimeoutMs = milliseconds; }

private:
    [[noreturn]] void StopSilently();
    void StopAnswerTimer();
    // Default cursor, timer off, answer handler unhooked.
    void EndLoad();
    void EndLoadWithError(const std::string& text);
    void ShowErrorCode(std::string_view text);

    TExchangeVariant FVariant;
    TExchangeHooks FHooks;
    std::shared_ptr<TMemoryStream> FStream;
    std::vector<uint8_t> FSendBuffer;
    int32_t FBytesSent = 0;
    bool FAwaitingAnswer = false;
};
