/*
 * Keeps traced bytes and logged events in two queues and turns them into text for a file.
 * Recording adds at the back and Trim drops the oldest from the front, each queue having its own
 * allowance of FSize entries. Rendered text lists the events before the bytes, and writing it
 * leaves both queues as they are.
 */
#include "comm/TrafficRecorder.h"

#include <QDateTime>

#include <cstdio>

#include "rtl/Files.h"

namespace {

constexpr size_t TraceBytesPerLine = 32;

bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

void AppendHexByte(std::string& out, uint8_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

} // namespace

std::string RenderBytes(const uint8_t* data, size_t size, bool hex, bool allHex)
{
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        // The bytes 41 0D 3C become "41 0D 3C" with allHex, "A<0D><3C>" with hex alone and "A.<"
        // with neither.
        if (allHex) {
            if (i > 0)
                out += ' ';
            AppendHexByte(out, c);
        } else if (IsPrintable(c) && !(hex && c == '<')) {
            out += char(c);
        } else if (hex) {
            out += '<';
            AppendHexByte(out, c);
            out += '>';
        } else {
            out += '.';
        }
    }
    return out;
}

std::string CutToCharacters(const std::string& text, size_t maxChars)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A UTF-8 character starts at every byte that is not a continuation byte.
        if ((uint8_t(text[i]) & 0xC0) != 0x80) {
            // The cut falls just before the first character too many, so no sequence is split: for
            // C3 A9 61 and maxChars 1 it comes at index 2 and keeps both bytes of the first
            // character.
            if (chars == maxChars)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

void TTrafficRecorder::SetState(TTraceLogState state)
{
    switch (state) {
    case tlOff:
    case tlOn:
    case tlPause: FState = state; break;
    case tlDump: DumpToFile(); break;
    case tlAppend: AppendToFile(); break;
    case tlClear: Clear(); break;
    }
}

void TTrafficRecorder::SetSize(uint32_t size)
{
    FSize = size;
    Trim();
}

void TTrafficRecorder::RecordBytes(char direction, const uint8_t* data, size_t size)
{
    if (!Recording() || FSize == 0)
        return;
    // Only the last FSize bytes can stay.
    if (size > FSize) {
        // With FSize 4 and a block of 10, data moves on by 6 and 4 bytes are stored. The queue
        // thus never grows beyond twice FSize before Trim.
        data += size - FSize;
        size = FSize;
    }
    for (size_t i = 0; i < size; ++i)
        FBytes.push_back({direction, data[i]});
    Trim();
}

void TTrafficRecorder::RecordEvent(const std::string& text, const uint8_t* data, size_t size)
{
    if (!Recording() || FSize == 0)
        return;
    LogEvent event;
    event.stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString();
    event.text = text;
    // Event data becomes text now, under the present Hex and AllHex; traced bytes are converted
    // only in Render, under the settings of that time.
    if (size > 0)
        event.data = RenderBytes(data, size, Hex, AllHex);
    FEvents.push_back(std::move(event));
    Trim();
}

void TTrafficRecorder::Trim()
{
    while (FBytes.size() > FSize)
        FBytes.pop_front();
    while (FEvents.size() > FSize)
        FEvents.pop_front();
}

void TTrafficRecorder::Clear()
{
    FBytes.clear();
    FEvents.clear();
}

std::string TTrafficRecorder::Render() const
{
    std::string out;
    for (const LogEvent& event : FEvents) {
        out += event.stamp + ' ' + event.text;
        if (!event.data.empty())
            out += ": " + event.data;
        out += '\n';
    }
    // One line per run of bytes in one direction, broken every TraceBytesPerLine bytes.
    size_t i = 0;
    while (i < FBytes.size()) {
        const char direction = FBytes[i].direction;
        std::string run;
        // Seventy bytes sent in a row give lines of 32, 32 and 6 bytes, each with its own prefix.
        while (i < FBytes.size() && FBytes[i].direction == direction && run.size() < TraceBytesPerLine)
            run += char(FBytes[i++].value);
        out += direction == 'T' ? "Tx: " : "Rx: ";
        out += RenderBytes(reinterpret_cast<const uint8_t*>(run.data()), run.size(), Hex, AllHex);
        out += '\n';
    }
    return out;
}

void TTrafficRecorder::DumpToFile() const
{
    const std::string text = Render();
    WriteFileAtomically(FName, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void TTrafficRecorder::AppendToFile() const
{
    const std::string text = Render();
    AppendFileBytes(FName, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void TTrafficRecorder::FlushOnExit() noexcept
{
    // A paused recorder still holds what it took before the pause, so that is written too.
    if ((FState != tlOn && FState != tlPause) || FName.empty() || (FBytes.empty() && FEvents.empty()))
        return;
    try {
        AppendToFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}
