#pragma once
// The byte array that carries image blocks, command records, packets and key material.

#include <cstdint>
#include <vector>

using Tarb = std::vector<uint8_t>;
