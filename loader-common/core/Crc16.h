#pragma once
// The CRC-16 step of the packet frame, shared by both loaders.

#include <cstddef>
#include <cstdint>

// CRC-16 with width 16, poly 0x1021, init 0xFFFF, no reflection, xorout 0
// (check value over "123456789": 0x29B1).
constexpr uint16_t CrcPolynomial = 0x1021;
constexpr uint16_t CrcInitialValue = 0xFFFF;

// The running CRC after one more byte.
uint16_t Crc16Update(uint8_t value, uint16_t crc);

// The running CRC after size more bytes: exactly what Crc16Update gives byte by byte.
uint16_t Crc16Buffer(const uint8_t* data, size_t size, uint16_t crc = CrcInitialValue);
