#pragma once
// The command codes of both loaders' records, with the same meaning in both; each program's
// own codes stand beside its core.

#include <cstdint>

constexpr uint8_t cmdPreparePage = 2;
constexpr uint8_t cmdWriteData = 3;
constexpr uint8_t cmdProgram = 4;
constexpr uint8_t cmdFinish = 7;
