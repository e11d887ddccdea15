#include "rtl/Random.h"

namespace rtl {
namespace {

// xorshift32 (Marsaglia): small, fast and fully determined by its start state.
constexpr uint32_t kStartState = 0x2545F491u;
uint32_t state = kStartState;

uint32_t Next()
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

} // namespace

int32_t Random(int32_t range)
{
    if (range <= 0)
        return 0;
    // Multiply-shift keeps the high bits, which are the better ones.
    return static_cast<int32_t>((static_cast<uint64_t>(Next()) * static_cast<uint32_t>(range)) >> 32);
}

void ResetRandom() { state = kStartState; }

} // namespace rtl
