/*
 * Converts between hex text and byte vectors, and joins or fills vectors to make packets for the
 * tests.
 */
#include "HexBytes.h"

namespace testsupport {

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    // std::stoul throws std::invalid_argument on a pair such as "zz".
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Packet(int bodyLength, uint8_t fill)
{
    // The prefix holds the low 16 bits, high byte first: 300 gives 01 2C.
    Bytes packet{uint8_t(bodyLength >> 8), uint8_t(bodyLength)};
    packet.insert(packet.end(), size_t(bodyLength), fill);
    return packet;
}

} // namespace testsupport
