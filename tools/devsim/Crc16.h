#pragma once

#include <cstddef>
#include <cstdint>

namespace devsim {

// CRC-16 with width 16, poly 0x1021, init 0xFFFF, refin false, refout false, xorout 0x0000
// (check value 0x29B1 over "123456789").
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size);

} // namespace devsim
