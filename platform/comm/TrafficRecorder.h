#pragma once
// The port component's trace (bytes with their direction) and log (time-stamped events),
// each a bounded buffer that is written to its file on command.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "comm/ComPort.h"

// Printable ASCII as itself; with hex, other bytes (and '<', so the text stays
// unambiguous) as "<0D>"; without hex, other bytes as '.'; with allHex every byte as two
// hex digits separated by blanks.
std::string RenderBytes(const uint8_t* data, size_t size, bool hex, bool allHex);
// The first maxChars characters of a UTF-8 text.
std::string CutToCharacters(const std::string& text, size_t maxChars);

class TTrafficRecorder {
public:
    static constexpr size_t MaxNameLength = 255;

    TTraceLogState State() const { return FState; }
    // tlDump, tlAppend and tlClear act on the buffer and leave the state as it was;
    // file failures raise EFCreateError.
    void SetState(TTraceLogState state);
    bool Recording() const { return FState == tlOn; }

    uint32_t Size() const { return FSize; }
    void SetSize(uint32_t size);
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = CutToCharacters(name, MaxNameLength); }
    bool Hex = true;
    bool AllHex = false;

    // Tracing: bytes sent ('T') or received ('R').
    void RecordBytes(char direction, const uint8_t* data, size_t size);
    // Logging: one event, its time stamp taken now, with optional data shown after the text.
    void RecordEvent(const std::string& text, const uint8_t* data = nullptr, size_t size = 0);

    std::string Render() const;
    // Appends the buffer to the file when on or paused; used when the port goes away.
    void FlushOnExit() noexcept;

private:
    struct TracedByte {
        char direction;
        uint8_t value;
    };
    struct LogEvent {
        std::string stamp;
        std::string text;
        std::string data;
    };
    void Trim();
    void AppendToFile() const;
    void DumpToFile() const;
    void Clear();

    TTraceLogState FState = tlOff;
    uint32_t FSize = 10000;
    std::string FName;
    std::deque<TracedByte> FBytes;
    std::deque<LogEvent> FEvents;
};
