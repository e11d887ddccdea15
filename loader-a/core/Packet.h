#pragma once
// OstremA's own command code and the limit of its packet payload.

#include <cstdint>

#include "loader-common/core/CommandCodes.h"
#include "loader-common/core/Crc16.h"

constexpr uint8_t cmdEndOfImage = 5;

// The largest payload whose body length L (a multiple of 16, at least 10 + n) still fits the
// 16-bit count L + 2.
constexpr int32_t MaxPacketPayload = 65510;
