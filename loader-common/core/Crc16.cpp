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

// Slice k, entry i: the register after the byte i and then k zero bytes, from zero. The CRC
// is linear, so eight bytes from a register give the xor of one entry per byte, the
// register's two bytes folded into the first two.
using CrcSlices = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcSlices MakeCrcSlices()
{
    CrcSlices slices{};
    slices[0] = CrcTable;
    for (size_t k = 1; k < slices.size(); ++k)
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned previous = slices[k - 1][i];
            slices[k][i] = static_cast<uint16_t>(((previous << 8) ^ CrcTable[previous >> 8]) & 0xFFFFu);
        }
    return slices;
}

constexpr CrcSlices CrcSlice = MakeCrcSlices();

} // namespace

uint16_t Crc16Update(uint8_t value, uint16_t crc)
{
    return static_cast<uint16_t>((crc << 8) ^ CrcTable[((crc >> 8) ^ value) & 0xFFu]);
}

uint16_t Crc16Buffer(const uint8_t* data, size_t size, uint16_t crc)
{
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t* d = data + i;
        crc = static_cast<uint16_t>(CrcSlice[7][d[0] ^ (crc >> 8)] ^ CrcSlice[6][d[1] ^ (crc & 0xFFu)] ^
                                    CrcSlice[5][d[2]] ^ CrcSlice[4][d[3]] ^ CrcSlice[3][d[4]] ^ CrcSlice[2][d[5]] ^
                                    CrcSlice[1][d[6]] ^ CrcSlice[0][d[7]]);
    }
    for (; i < size; ++i)
        crc = Crc16Update(data[i], crc);
    return crc;
}
