#include "cipher/CipherConst.h"

namespace {

// x^254 is the multiplicative inverse in GF(2^8), with 0 mapping to 0 (FIPS-197 section 5.1.1).
constexpr uint8_t GfInverse(uint8_t x)
{
    uint8_t result = 1;
    uint8_t power = x;
    for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
        if (exponent & 1)
            result = GfMul(result, power);
        power = GfMul(power, power);
    }
    return x == 0 ? 0 : result;
}

constexpr uint8_t RotateByte(uint8_t b, unsigned bits) { return static_cast<uint8_t>((b << bits) | (b >> (8 - bits))); }

// "b'_i = b_i ^ b_(i+4) ^ b_(i+5) ^ b_(i+6) ^ b_(i+7) ^ c_i" with c = 0x63 (FIPS-197 5.1.1).
constexpr uint8_t AffineMap(uint8_t b)
{
    return static_cast<uint8_t>(b ^ RotateByte(b, 1) ^ RotateByte(b, 2) ^ RotateByte(b, 3) ^ RotateByte(b, 4) ^ 0x63);
}

constexpr TAesTables BuildAesTables()
{
    TAesTables t{};
    for (unsigned x = 0; x < 256; ++x) {
        const uint8_t s = AffineMap(GfInverse(static_cast<uint8_t>(x)));
        t.S[x] = s;
        t.Si[s] = static_cast<uint8_t>(x);
    }
    for (unsigned x = 0; x < 256; ++x) {
        const uint8_t s = t.S[x];
        const uint8_t si = t.Si[x];
        const uint8_t b = static_cast<uint8_t>(x);
        const uint32_t e = PackWord(GfMul(s, 2), s, s, GfMul(s, 3));
        const uint32_t d = PackWord(GfMul(si, 14), GfMul(si, 9), GfMul(si, 13), GfMul(si, 11));
        const uint32_t m = PackWord(GfMul(b, 14), GfMul(b, 9), GfMul(b, 13), GfMul(b, 11));
        for (unsigned k = 0; k < 4; ++k) {
            t.E[k][x] = RotateLeft(e, 8 * k);
            t.D[k][x] = RotateLeft(d, 8 * k);
            t.M[k][x] = RotateLeft(m, 8 * k);
        }
    }
    uint8_t power = 1;
    for (auto& word : t.Rcon) {
        word = power;
        power = GfMul(power, 2);
    }
    return t;
}

} // namespace

// Evaluated by the compiler, so the tables sit in read-only data before any code runs.
constexpr TAesTables AesTables = BuildAesTables();
