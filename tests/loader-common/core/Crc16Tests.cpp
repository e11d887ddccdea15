// The CRC-16 step shared by both loaders.

#include <gtest/gtest.h>

#include <string>

#include "loader-common/core/Crc16.h"

TEST(Crc16, CatalogueCheckValue)
{
    uint16_t crc = CrcInitialValue;
    for (char c : std::string("123456789"))
        crc = Crc16Update(static_cast<uint8_t>(c), crc);
    EXPECT_EQ(crc, 0x29B1);
}

TEST(Crc16, TableStepEqualsBitwiseStep)
{
    // The bitwise reference over one byte from any start value.
    auto bitwise = [](uint8_t value, uint16_t start) {
        unsigned crc = start ^ (static_cast<unsigned>(value) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) : (crc << 1)) & 0xFFFFu;
        return static_cast<uint16_t>(crc);
    };
    for (unsigned start : {0x0000u, 0xFFFFu, 0x8000u, 0x1234u, 0x00FFu})
        for (unsigned value = 0; value < 256; ++value)
            ASSERT_EQ(Crc16Update(static_cast<uint8_t>(value), static_cast<uint16_t>(start)),
                      bitwise(static_cast<uint8_t>(value), static_cast<uint16_t>(start)))
                << std::hex << start << " " << value;
}
