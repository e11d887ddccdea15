#pragma once
// Constant data of the cipher classes: the error texts and the AES tables.

#include <cstdint>

inline constexpr char SInvalidKeySize[] = "Invalid key size";
inline constexpr char SCipherNotInitialized[] = "Cipher not initialized";

// Words hold four bytes, the first in the least significant 8 bits. All entries follow from
// FIPS-197: products in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
struct TAesTables {
    uint8_t S[256];  // S-box
    uint8_t Si[256]; // inverse S-box
    // E[0][x] = {2·S[x], S[x], S[x], 3·S[x]}; E[k] is E[0] rotated left by 8k bits.
    uint32_t E[4][256];
    // D[0][x] = {14·Si[x], 9·Si[x], 13·Si[x], 11·Si[x]}; D[k] likewise rotated.
    uint32_t D[4][256];
    // M[0][x] = {14·x, 9·x, 13·x, 11·x}: one column's share of InvMixColumns.
    uint32_t M[4][256];
    // Successive powers of x from x^0; only the low byte is used.
    uint32_t Rcon[30];
};

extern const TAesTables AesTables;

// Multiplication in GF(2^8) with the AES polynomial.
constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1)
            product ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
        b >>= 1;
    }
    return product;
}

constexpr uint32_t RotateLeft(uint32_t word, unsigned bits)
{
    return bits == 0 ? word : (word << bits) | (word >> (32 - bits));
}

constexpr uint32_t PackWord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}
