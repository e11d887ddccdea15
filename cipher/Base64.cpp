#include "cipher/Base64.h"

#include "rtl/Checked.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char PadChar = '=';
// Lies outside the 6-bit values 0 to 63, so no character of the alphabet can be mistaken for
// padding.
constexpr uint8_t PadMark = 255;

uint8_t DecodeValue(uint8_t c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == PadChar)
        return PadMark;
    // The same value as "A", so the decoder cannot tell an unknown character from that letter.
    return 0;
}

int32_t EncodedLength(int64_t count) { return rtl::RangeChecked<int32_t>((count + 2) / 3 * 4); }

} // namespace

int32_t Base64EncodeBytes(const void* source, void* dest, int32_t count)
{
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<char*>(dest);
    int32_t written = 0;
    int32_t i = 0;
    for (; count - i >= 3; i += 3) {
        // Spreads 24 bits over four 6-bit indexes: "Man" is 4D 61 6E, which gives 19, 22, 5, 46
        // and so "TWFu".
        const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        out[written++] = Alphabet[b0 >> 2];
        out[written++] = Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out[written++] = Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
        out[written++] = Alphabet[b2 & 0x3F];
    }
    // At most two bytes remain. The unused low bits of the last index are zero: "M" becomes "TQ=="
    // and "Ma" becomes "TWE=".
    const int32_t rest = count - i;
    if (rest == 1) {
        const uint8_t b0 = in[i];
        out[written++] = Alphabet[b0 >> 2];
        out[written++] = Alphabet[(b0 & 0x03) << 4];
        out[written++] = PadChar;
        out[written++] = PadChar;
    } else if (rest == 2) {
        const uint8_t b0 = in[i], b1 = in[i + 1];
        out[written++] = Alphabet[b0 >> 2];
        out[written++] = Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out[written++] = Alphabet[(b1 & 0x0F) << 2];
        out[written++] = PadChar;
    }
    return written;
}

std::string Base64EncodeString(const std::string& text)
{
    std::string result(static_cast<size_t>(EncodedLength(static_cast<int64_t>(text.size()))), '\0');
    // The encoded length, never shorter than the text, has passed the range check by now, so the
    // size fits the cast.
    Base64EncodeBytes(text.data(), &result[0], static_cast<int32_t>(text.size()));
    return result;
}

int32_t Base64DecodeBytes(const void* source, void* dest, int32_t count)
{
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(dest);
    int32_t written = 0;
    // A padded group does not end the text: later groups follow right after its bytes.
    for (int32_t i = 0; count - i >= 4; i += 4) {
        const uint8_t a = DecodeValue(in[i]);
        const uint8_t b = DecodeValue(in[i + 1]);
        const uint8_t c = DecodeValue(in[i + 2]);
        const uint8_t d = DecodeValue(in[i + 3]);
        // The casts keep the low 8 bits, which drops the bits already written with the byte
        // before. For "TW", 19 << 2 | 22 >> 4 is 77, the letter "M".
        out[written++] = static_cast<uint8_t>((a << 2) | (b >> 4));
        // A pad in third place ends the group after one byte, whatever the fourth character is.
        if (c == PadMark)
            continue;
        out[written++] = static_cast<uint8_t>((b << 4) | (c >> 2));
        if (d == PadMark)
            continue;
        out[written++] = static_cast<uint8_t>((c << 6) | d);
    }
    return written;
}

std::string Base64DecodeString(const std::string& text)
{
    const int32_t count = rtl::RangeChecked<int32_t>(static_cast<int64_t>(text.size()));
    // Room for three bytes per whole group; the next line cuts it to what was written, so "TQ=="
    // shrinks from 3 to 1.
    std::string result(static_cast<size_t>(count / 4 * 3), '\0');
    result.resize(static_cast<size_t>(Base64DecodeBytes(text.data(), &result[0], count)));
    return result;
}
