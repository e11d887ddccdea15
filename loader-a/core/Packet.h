#pragma once
// OstremA's command codes and the limit of its packet payload.

#include <cstdint>

#include "loader-common/core/Crc16.h"

constexpr int32_t cmdPreparePage = 2;
constexpr int32_t cmdWriteData = 3;
constexpr int32_t cmdProgram = 4;
constexpr int32_t cmdEndOfImage = 5;
constexpr int32_t cmdFinish = 7;

// The largest payload whose body length L (a multiple of 16, at least 10 + n) still fits the
// 16-bit count L + 2.
constexpr int32_t MaxPacketPayload = 65510;
