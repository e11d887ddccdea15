#include "forms/FileNames.h"

#include <cstdint>

namespace {

constexpr char16_t FirstByteEscape = 0xDC80;
constexpr char32_t Replacement = 0xFFFD;

// The length of the valid UTF-8 sequence at the start of bytes, 0 when there is none, and
// the character it encodes.
size_t Utf8Sequence(std::string_view bytes, char32_t& character)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        character = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        character = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        character = character << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no valid UTF-8.
    if (character < lowest || (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF)
        return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

namespace forms {

QString FileNameFromBytes(std::string_view bytes)
{
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        char32_t character = 0;
        const size_t length = Utf8Sequence(bytes, character);
        if (length == 0) {
            name += QChar(static_cast<char16_t>(FirstByteEscape - 0x80 + static_cast<uint8_t>(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        if (QChar::requiresSurrogates(character)) {
            name += QChar(QChar::highSurrogate(character));
            name += QChar(QChar::lowSurrogate(character));
        } else {
            name += QChar(static_cast<char16_t>(character));
        }
        bytes.remove_prefix(length);
    }
    return name;
}

std::string FileNameBytes(const QString& fileName)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(fileName.size()));
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const char16_t unit = fileName[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < fileName.size() && fileName[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, fileName[++i].unicode()));
        } else if (unit >= FirstByteEscape && unit <= FirstByteEscape + 0x7F) {
            bytes += static_cast<char>(unit - FirstByteEscape + 0x80);
        } else {
            AppendUtf8(bytes, QChar::isSurrogate(unit) ? Replacement : unit);
        }
    }
    return bytes;
}

} // namespace forms
