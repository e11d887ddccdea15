#include "tools/devsim/Crc16.h"

namespace devsim {

namespace {
constexpr std::uint16_t Polynomial = 0x1021;
constexpr std::uint16_t InitialValue = 0xFFFF;
} // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = InitialValue;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top)
                crc = static_cast<std::uint16_t>(crc ^ Polynomial);
        }
    }
    return crc;
}

} // namespace devsim
