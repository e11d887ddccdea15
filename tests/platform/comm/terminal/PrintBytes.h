#pragma once
// Bytes as a C string literal, so that test parameters read well in test listings.

#include <QByteArray>

#include <cstdio>
#include <string>

// Long inputs show their first bytes and their length.
inline std::string QuotedBytes(const QByteArray& bytes)
{
    constexpr int Shown = 16;
    std::string out = "\"";
    for (const char c : bytes.left(Shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    if (bytes.size() > Shown)
        return out + "...\" (" + std::to_string(bytes.size()) + " bytes)";
    return out + '"';
}
