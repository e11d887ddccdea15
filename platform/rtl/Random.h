#pragma once
// The program's default pseudo-random generator. It is never seeded from the clock, so
// every run draws the same sequence.

#include <cstdint>

namespace rtl {

// A value from 0 to range - 1 (0 when range is not positive).
int32_t Random(int32_t range);
// Back to the fixed start state.
void ResetRandom();

} // namespace rtl
