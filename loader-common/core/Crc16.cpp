#include "loader-common/core/Crc16.h"

#include <array>

namespace {

// Entry i is the CRC register after shifting the byte i through it bit by bit from zero,
// most significant bit first.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? ((crc << 1) ^ CrcPolynomial) : (crc << 1);
        table[i] = static_cast<uint16_t>(crc & 0xFFFFu);
    }
    return table;
}

constexpr std::array<uint16_t, 256> CrcTable = MakeCrcTable();

} // namespace

uint16_t Crc16Update(uint8_t value, uint16_t crc)
{
    return static_cast<uint16_t>((crc << 8) ^ CrcTable[((crc >> 8) ^ value) & 0xFFu]);
}
