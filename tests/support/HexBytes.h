#pragma once
// Byte strings for test data: written as hex, joined, framed as a stream's packets.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Two hex digits a byte; a lone digit at the end is dropped.
Bytes Hex(const std::string& text);
// Lower-case hex, for readable failures.
std::string ToHex(const Bytes& bytes);

Bytes Join(std::initializer_list<Bytes> parts);
// A packet as the stream holds it: big-endian length, then that many bytes of fill.
Bytes Packet(int bodyLength, uint8_t fill);

} // namespace testsupport
