#pragma once
// The CRC-16 step of the packet frame and OstremA's command codes. OstremB shares the CRC.

#include <cstdint>

// CRC-16 with width 16, poly 0x1021, init 0xFFFF, no reflection, xorout 0
// (check value over "123456789": 0x29B1).
constexpr uint16_t CrcPolynomial = 0x1021;
constexpr uint16_t CrcInitialValue = 0xFFFF;

// The running CRC after one more byte.
uint16_t Crc16Update(uint8_t value, uint16_t crc);

constexpr int32_t cmdPreparePage = 2;
constexpr int32_t cmdWriteData = 3;
constexpr int32_t cmdProgram = 4;
constexpr int32_t cmdEndOfImage = 5;
constexpr int32_t cmdFinish = 7;

// The largest payload whose body length L (a multiple of 16, at least 10 + n) still fits the
// 16-bit count L + 2.
constexpr int32_t MaxPacketPayload = 65510;
