#include "tools/devsim/DeviceConfig.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "rtl/SysUtils.h"

namespace devsim {

namespace {

using TEntries = std::map<std::string, std::string>;

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Only the space character is a blank here: tabs stay and make a name or value unusable.
TEntries ReadEntries(const std::string& text)
{
    TEntries entries;
    for (std::string line : SplitLines(text)) {
        line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        entries.emplace(UpperCase(line.substr(0, eq)), line.substr(eq + 1)); // the first line wins
    }
    return entries;
}

std::optional<std::string> Value(const TEntries& entries, const std::string& name)
{
    const auto it = entries.find(UpperCase(name));
    if (it == entries.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decimal with an optional sign, or hexadecimal after "$" or "0x".
int ParseInteger(const std::string& name, const std::string& text)
{
    const auto fail = [&]() -> int { throw EConvertError(name + ": '" + text + "' is not a valid integer value"); };
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos == text.size())
        return fail();
    long long value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0 || digit >= base)
            return fail();
        value = value * base + digit;
        if (value > static_cast<long long>(INT_MAX) + 1)
            return fail();
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return fail();
    return static_cast<int>(value);
}

// Characters beyond the first 2*count are ignored.
std::vector<std::uint8_t> ParseHexBytes(const std::string& name, const std::string& text, std::size_t count)
{
    if (text.size() < 2 * count) {
        throw ERangeError(name + ": needs " + std::to_string(2 * count) + " hex digits, has " +
                          std::to_string(text.size()));
    }
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t k = 0; k < count; ++k) {
        const int high = HexDigit(text[2 * k]);
        const int low = HexDigit(text[2 * k + 1]);
        if (high < 0 || low < 0) {
            throw EConvertError(name + ": '" + text.substr(2 * k, 2) + "' is not a hex byte");
        }
        bytes[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

int RequiredInteger(const TEntries& entries, const std::string& name)
{
    const auto value = Value(entries, name);
    if (!value)
        throw ERangeError(name + " is missing");
    return ParseInteger(name, *value);
}

} // namespace

void PackKeyBits(std::uint8_t* buf, std::size_t size)
{
    const auto bitAt = [buf](std::size_t p) { return (buf[p / 8] & (0x80 >> (p % 8))) != 0; };
    std::size_t out = 0;
    for (std::size_t in = 0; in < 8 * size; ++in) {
        if ((in + 1) % 9 == 0)
            continue;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (out % 8));
        if (bitAt(in)) {
            buf[out / 8] = static_cast<std::uint8_t>(buf[out / 8] | mask);
        } else {
            buf[out / 8] = static_cast<std::uint8_t>(buf[out / 8] & ~mask);
        }
        ++out;
    }
}

TDeviceConfig ParseDeviceConfig(const std::string& text)
{
    const TEntries entries = ReadEntries(text);
    TDeviceConfig config;
    config.PageSize = RequiredInteger(entries, "PAGE_SIZE");
    RequiredInteger(entries, "MEM_SIZE");
    if (config.PageSize <= 0)
        throw ERangeError("PAGE_SIZE must be positive");

    // Key parts sit at fixed places of one 36-byte buffer: KEY1 at 0, KEY2 at 18, KEY3 at 27.
    struct TKeyPart {
        const char* Name;
        std::size_t Offset;
        std::size_t Size;
        int Bits;
    };
    const TKeyPart parts[] = {{"KEY1", 0, 18, 128}, {"KEY2", 18, 9, 64}, {"KEY3", 27, 9, 64}};
    std::array<std::uint8_t, 36> keyBuffer{};
    int keyBits = 0;
    for (const TKeyPart& part : parts) {
        if (const auto value = Value(entries, part.Name)) {
            const auto bytes = ParseHexBytes(part.Name, *value, part.Size);
            std::copy(bytes.begin(), bytes.end(), keyBuffer.begin() + static_cast<long>(part.Offset));
            keyBits += part.Bits;
        }
    }
    if (const auto value = Value(entries, "INITIAL_VECTOR")) {
        const auto bytes = ParseHexBytes("INITIAL_VECTOR", *value, 16);
        std::copy(bytes.begin(), bytes.end(), config.InitialVector.begin());
    }
    const auto signature = Value(entries, "SIGNATURE");
    if (!signature)
        throw ERangeError("SIGNATURE is missing");
    const auto signatureBytes = ParseHexBytes("SIGNATURE", *signature, 4);
    std::copy(signatureBytes.begin(), signatureBytes.end(), config.Signature.begin());

    if (keyBits != 0) {
        PackKeyBits(keyBuffer.data(), keyBuffer.size());
        // The loader's cipher zero-pads a short key up to the next AES key length.
        const std::size_t keyBytes = static_cast<std::size_t>(keyBits) / 8;
        const std::size_t aesBytes = keyBytes <= 16 ? 16 : keyBytes <= 24 ? 24 : 32;
        config.AesKey.assign(aesBytes, 0);
        std::copy(keyBuffer.begin(), keyBuffer.begin() + static_cast<long>(keyBytes), config.AesKey.begin());
    }
    return config;
}

TDeviceConfig ReadDeviceConfig(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EStreamError("cannot open configuration file \"" + path + "\"");
    std::ostringstream text;
    text << file.rdbuf();
    return ParseDeviceConfig(text.str());
}

} // namespace devsim
