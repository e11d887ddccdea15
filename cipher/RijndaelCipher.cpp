#include "cipher/RijndaelCipher.h"

#include <cstring>
#include <utility>

#include "cipher/AesRoutines.h"
#include "cipher/CipherConst.h"

namespace {

const TAesTables& T = AesTables;

// Words hold their first byte in the least significant 8 bits. On a little-endian host that
// is the memory order: one move each way, which the compiler cannot always find by itself
// (byte-wise stores of the last round were assembled through the stack).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
#else
inline uint32_t LoadWord(const uint8_t* p) { return PackWord(p[0], p[1], p[2], p[3]); }

inline void StoreWord(uint8_t* p, uint32_t w)
{
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}
#endif

// A table index of the pointer's width: a narrower one costs an extension per lookup.
inline size_t Byte(uint32_t w, unsigned i) { return (size_t{w} >> (8 * i)) & 0xFF; }

uint32_t SubWord(uint32_t w) { return PackWord(T.S[Byte(w, 0)], T.S[Byte(w, 1)], T.S[Byte(w, 2)], T.S[Byte(w, 3)]); }

// The first byte of the word moves to the last place: one byte towards the low end.
uint32_t RotWord(uint32_t w) { return (w >> 8) | (w << 24); }

// The round helpers are forced inline: as calls, the state would go through memory every
// round, and the loop over blocks would lose its registers.

// One full round on a state that already holds the previous round key, then the next round
// key: column c takes byte i from column c+i (ShiftRows) through table E[i]. Taking the key
// first and the slowest-extracted byte last keeps the xors off the chain from block to block.
[[gnu::always_inline]] inline void EncryptRound(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3,
                                                const uint32_t* k)
{
    const uint32_t t0 = k[0] ^ T.E[0][Byte(s0, 0)] ^ T.E[3][Byte(s3, 3)] ^ T.E[1][Byte(s1, 1)] ^ T.E[2][Byte(s2, 2)];
    const uint32_t t1 = k[1] ^ T.E[0][Byte(s1, 0)] ^ T.E[3][Byte(s0, 3)] ^ T.E[1][Byte(s2, 1)] ^ T.E[2][Byte(s3, 2)];
    const uint32_t t2 = k[2] ^ T.E[0][Byte(s2, 0)] ^ T.E[3][Byte(s1, 3)] ^ T.E[1][Byte(s3, 1)] ^ T.E[2][Byte(s0, 2)];
    const uint32_t t3 = k[3] ^ T.E[0][Byte(s3, 0)] ^ T.E[3][Byte(s2, 3)] ^ T.E[1][Byte(s0, 1)] ^ T.E[2][Byte(s1, 2)];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
}

// The same for the equivalent inverse cipher: byte i comes from column c-i.
[[gnu::always_inline]] inline void DecryptRound(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3,
                                                const uint32_t* k)
{
    const uint32_t t0 = k[0] ^ T.D[0][Byte(s0, 0)] ^ T.D[3][Byte(s1, 3)] ^ T.D[1][Byte(s3, 1)] ^ T.D[2][Byte(s2, 2)];
    const uint32_t t1 = k[1] ^ T.D[0][Byte(s1, 0)] ^ T.D[3][Byte(s2, 3)] ^ T.D[1][Byte(s0, 1)] ^ T.D[2][Byte(s3, 2)];
    const uint32_t t2 = k[2] ^ T.D[0][Byte(s2, 0)] ^ T.D[3][Byte(s3, 3)] ^ T.D[1][Byte(s1, 1)] ^ T.D[2][Byte(s0, 2)];
    const uint32_t t3 = k[3] ^ T.D[0][Byte(s3, 0)] ^ T.D[3][Byte(s0, 3)] ^ T.D[1][Byte(s2, 1)] ^ T.D[2][Byte(s1, 2)];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
}

// The last encryption round: SubBytes and ShiftRows without MixColumns, then the last key.
[[gnu::always_inline]] inline void EncryptFinalRound(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3,
                                                     const uint32_t* k)
{
    const uint32_t t0 = k[0] ^ PackWord(T.S[Byte(s0, 0)], T.S[Byte(s1, 1)], T.S[Byte(s2, 2)], T.S[Byte(s3, 3)]);
    const uint32_t t1 = k[1] ^ PackWord(T.S[Byte(s1, 0)], T.S[Byte(s2, 1)], T.S[Byte(s3, 2)], T.S[Byte(s0, 3)]);
    const uint32_t t2 = k[2] ^ PackWord(T.S[Byte(s2, 0)], T.S[Byte(s3, 1)], T.S[Byte(s0, 2)], T.S[Byte(s1, 3)]);
    const uint32_t t3 = k[3] ^ PackWord(T.S[Byte(s3, 0)], T.S[Byte(s0, 1)], T.S[Byte(s1, 2)], T.S[Byte(s2, 3)]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
}

[[gnu::always_inline]] inline void DecryptFinalRound(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3,
                                                     const uint32_t* k)
{
    const uint32_t t0 = k[0] ^ PackWord(T.Si[Byte(s0, 0)], T.Si[Byte(s3, 1)], T.Si[Byte(s2, 2)], T.Si[Byte(s1, 3)]);
    const uint32_t t1 = k[1] ^ PackWord(T.Si[Byte(s1, 0)], T.Si[Byte(s0, 1)], T.Si[Byte(s3, 2)], T.Si[Byte(s2, 3)]);
    const uint32_t t2 = k[2] ^ PackWord(T.Si[Byte(s2, 0)], T.Si[Byte(s1, 1)], T.Si[Byte(s0, 2)], T.Si[Byte(s3, 3)]);
    const uint32_t t3 = k[3] ^ PackWord(T.Si[Byte(s3, 0)], T.Si[Byte(s2, 1)], T.Si[Byte(s1, 2)], T.Si[Byte(s0, 3)]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
}

// Rounds 1 to Rounds on a state already xored with row 0, unrolled: the round count is fixed
// per key, so the compiler gets straight-line code with constant key offsets.
template <size_t... R>
[[gnu::always_inline]] inline void EncryptRounds(std::index_sequence<R...>, TAesKeyRows keys, uint32_t& s0,
                                                 uint32_t& s1, uint32_t& s2, uint32_t& s3)
{
    (EncryptRound(s0, s1, s2, s3, keys[R + 1]), ...);
    EncryptFinalRound(s0, s1, s2, s3, keys[sizeof...(R) + 1]);
}

template <unsigned Rounds>
[[gnu::always_inline]] inline void EncryptState(TAesKeyRows keys, uint32_t& s0, uint32_t& s1, uint32_t& s2,
                                                uint32_t& s3)
{
    EncryptRounds(std::make_index_sequence<Rounds - 1>(), keys, s0, s1, s2, s3);
}

// Rows Rounds - 1 down to 1, then row 0, on a state already xored with row Rounds.
template <size_t... R>
[[gnu::always_inline]] inline void DecryptRounds(std::index_sequence<R...>, TAesKeyRows keys, uint32_t& s0,
                                                 uint32_t& s1, uint32_t& s2, uint32_t& s3)
{
    (DecryptRound(s0, s1, s2, s3, keys[sizeof...(R) - R]), ...);
    DecryptFinalRound(s0, s1, s2, s3, keys[0]);
}

template <unsigned Rounds>
[[gnu::always_inline]] inline void DecryptState(TAesKeyRows keys, uint32_t& s0, uint32_t& s1, uint32_t& s2,
                                                uint32_t& s3)
{
    DecryptRounds(std::make_index_sequence<Rounds - 1>(), keys, s0, s1, s2, s3);
}

// CBC decryption over whole blocks, Lanes blocks at a time: the blocks are independent, so
// their rounds interleave and the processor overlaps their table lookups. P = D(C) xor CV.
template <unsigned Rounds, size_t... L>
[[gnu::always_inline]] inline void DecryptLanes(std::index_sequence<L...>, TAesKeyRows keys, const uint8_t* in,
                                                uint8_t* out, uint32_t (&cv)[4])
{
    constexpr size_t Lanes = sizeof...(L);
    const uint32_t* k = keys[Rounds];
    uint32_t s[Lanes][4];
    ((s[L][0] = LoadWord(in + 16 * L) ^ k[0], s[L][1] = LoadWord(in + 16 * L + 4) ^ k[1],
      s[L][2] = LoadWord(in + 16 * L + 8) ^ k[2], s[L][3] = LoadWord(in + 16 * L + 12) ^ k[3]),
     ...);
    for (unsigned r = Rounds - 1; r != 0; --r)
        (DecryptRound(s[L][0], s[L][1], s[L][2], s[L][3], keys[r]), ...);
    (DecryptFinalRound(s[L][0], s[L][1], s[L][2], s[L][3], keys[0]), ...);
    // In place, a ciphertext block is still needed after its own output: the last one becomes
    // the chain value, the others chain the block after them, so write from the last lane down.
    const uint8_t* last = in + 16 * (Lanes - 1);
    const uint32_t next[4] = {LoadWord(last), LoadWord(last + 4), LoadWord(last + 8), LoadWord(last + 12)};
    for (size_t j = Lanes - 1; j != 0; --j) {
        const uint8_t* c = in + 16 * (j - 1);
        for (int w = 0; w < 4; ++w)
            StoreWord(out + 16 * j + 4 * w, s[j][w] ^ LoadWord(c + 4 * w));
    }
    for (int w = 0; w < 4; ++w) {
        StoreWord(out + 4 * w, s[0][w] ^ cv[w]);
        cv[w] = next[w];
    }
}

// The block as four state words, each xored with its word of a round key, and back.
[[gnu::always_inline]] inline void LoadState(const uint8_t* in, const uint32_t* k, uint32_t& s0, uint32_t& s1,
                                             uint32_t& s2, uint32_t& s3)
{
    s0 = LoadWord(in) ^ k[0];
    s1 = LoadWord(in + 4) ^ k[1];
    s2 = LoadWord(in + 8) ^ k[2];
    s3 = LoadWord(in + 12) ^ k[3];
}

[[gnu::always_inline]] inline void StoreState(uint8_t* out, uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3)
{
    StoreWord(out, s0);
    StoreWord(out + 4, s1);
    StoreWord(out + 8, s2);
    StoreWord(out + 12, s3);
}

// The table-driven transform for one round count.
template <unsigned Rounds>
struct TPortableAes {
    // AddRoundKey, Rounds - 1 full rounds and the final round without MixColumns (FIPS-197
    // section 5.1), each round key xored in at the end of the round before it.
    static void EncryptBlock(TAesKeyRows keys, const uint8_t* in, uint8_t* out)
    {
        uint32_t s0, s1, s2, s3;
        LoadState(in, keys[0], s0, s1, s2, s3);
        EncryptState<Rounds>(keys, s0, s1, s2, s3);
        StoreState(out, s0, s1, s2, s3);
    }

    // The equivalent inverse cipher (FIPS-197 section 5.3.5) over the decryption rows, last
    // row first.
    static void DecryptBlock(TAesKeyRows keys, const uint8_t* in, uint8_t* out)
    {
        uint32_t s0, s1, s2, s3;
        LoadState(in, keys[Rounds], s0, s1, s2, s3);
        DecryptState<Rounds>(keys, s0, s1, s2, s3);
        StoreState(out, s0, s1, s2, s3);
    }

    // C = E(P xor CV), then CV = C, with the chain in registers.
    static void EncryptCbc(TAesKeyRows keys, const uint8_t* in, uint8_t* out, uint32_t blocks, uint8_t* chainValue)
    {
        uint32_t s0 = LoadWord(chainValue), s1 = LoadWord(chainValue + 4);
        uint32_t s2 = LoadWord(chainValue + 8), s3 = LoadWord(chainValue + 12);
        for (; blocks != 0; --blocks, in += 16, out += 16) {
            s0 ^= LoadWord(in) ^ keys[0][0];
            s1 ^= LoadWord(in + 4) ^ keys[0][1];
            s2 ^= LoadWord(in + 8) ^ keys[0][2];
            s3 ^= LoadWord(in + 12) ^ keys[0][3];
            EncryptState<Rounds>(keys, s0, s1, s2, s3);
            StoreState(out, s0, s1, s2, s3);
        }
        StoreState(chainValue, s0, s1, s2, s3);
    }

    static void DecryptCbc(TAesKeyRows keys, const uint8_t* in, uint8_t* out, uint32_t blocks, uint8_t* chainValue)
    {
        // Two lanes measured fastest: more spill the state out of the registers.
        constexpr uint32_t Lanes = 2;
        uint32_t cv[4] = {LoadWord(chainValue), LoadWord(chainValue + 4), LoadWord(chainValue + 8),
                          LoadWord(chainValue + 12)};
        for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes)
            DecryptLanes<Rounds>(std::make_index_sequence<Lanes>(), keys, in, out, cv);
        for (; blocks != 0; --blocks, in += 16, out += 16)
            DecryptLanes<Rounds>(std::make_index_sequence<1>(), keys, in, out, cv);
        for (int w = 0; w < 4; ++w)
            StoreWord(chainValue + 4 * w, cv[w]);
    }
};

struct TKnownAnswer {
    uint8_t key[32];
    uint32_t keyBits;
    uint8_t plain[16];
    uint8_t cipher[16];
};

// FIPS-197 Appendix C.1, C.2 and C.3.
constexpr TKnownAnswer KnownAnswers[] = {
    {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
     128,
     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff},
     {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a}},
    {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
      0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17},
     192,
     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff},
     {0xdd, 0xa9, 0x7c, 0xa4, 0x86, 0x4c, 0xdf, 0xe0, 0x6e, 0xaf, 0x70, 0xa0, 0xec, 0x0d, 0x71, 0x91}},
    {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f},
     256,
     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff},
     {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89}},
};

} // namespace

void InvMixColumnWords(uint32_t* words, uint8_t count)
{
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        words[i] = T.M[0][Byte(w, 0)] ^ T.M[1][Byte(w, 1)] ^ T.M[2][Byte(w, 2)] ^ T.M[3][Byte(w, 3)];
    }
}

bool TRijndael::ClassRunSelfTest()
{
    TRijndael cipher(nullptr);
    bool passed = true;
    for (const TKnownAnswer& answer : KnownAnswers) {
        uint8_t block[16];
        cipher.InitCipher(answer.key, answer.keyBits, nullptr);
        cipher.EncryptBlock(answer.plain, block);
        passed = passed && std::memcmp(block, answer.cipher, sizeof block) == 0;
        cipher.DecryptBlock(block, block);
        cipher.WipeKey();
        passed = passed && std::memcmp(block, answer.plain, sizeof block) == 0;
    }
    return passed;
}

TRijndael::TRijndael(TComponent* owner)
    : TBlockCipher128(owner)
    , FRoutines(AesInstructionRoutines() != nullptr ? AesInstructionRoutines() : &TAesRoutinesOf<TPortableAes>::Table)
{
    SetCbcEncryptBlocks(&TRijndael::CbcEncryptBlocks);
    SetCbcDecryptBlocks(&TRijndael::CbcDecryptBlocks);
}

// Called with a key only (the modes check it), so the round count is 10, 12 or 14.
void TRijndael::CbcEncryptBlocks(const TBlockCipher128& cipher, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                 uint8_t* chainValue)
{
    const auto& self = static_cast<const TRijndael&>(cipher);
    self.FRoutines->encryptCbc(self.FEncryptKeys, self.FRoundCount, in, out, blocks, chainValue);
}

void TRijndael::CbcDecryptBlocks(const TBlockCipher128& cipher, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                 uint8_t* chainValue)
{
    const auto& self = static_cast<const TRijndael&>(cipher);
    self.FRoutines->decryptCbc(self.FDecryptKeys, self.FRoundCount, in, out, blocks, chainValue);
}

TRijndael::~TRijndael()
{
    if (KeyReady())
        TRijndael::WipeKey();
}

void TRijndael::WipeKey()
{
    FRoundCount = 0;
    WipeBytes(FEncryptKeys, sizeof FEncryptKeys, 0);
    WipeBytes(FDecryptKeys, sizeof FDecryptKeys, 0);
    TBlockCipher128::WipeKey();
}

void TRijndael::ExpandKey(const void* key, uint32_t sizeInBits)
{
    const uint32_t keyBytes = sizeInBits / 8;
    uint8_t workKey[32] = {};
    if (keyBytes != 0)
        std::memcpy(workKey, key, keyBytes);

    const uint32_t nk = keyBytes <= 16 ? 4 : keyBytes <= 24 ? 6 : 8;
    FRoundCount = nk + 6;

    uint32_t w[8];
    for (uint32_t i = 0; i < nk; ++i)
        w[i] = LoadWord(workKey + 4 * i);

    // FIPS-197 5.2, run in place on the Nk words; the surplus of the last step is dropped.
    const uint32_t totalWords = 4 * (FRoundCount + 1);
    uint32_t stored = 0;
    uint32_t rconIndex = 0;
    for (;;) {
        for (uint32_t i = 0; i < nk && stored < totalWords; ++i, ++stored)
            FEncryptKeys[stored / 4][stored % 4] = w[i];
        if (stored == totalWords)
            break;
        w[0] ^= SubWord(RotWord(w[nk - 1])) ^ (T.Rcon[rconIndex++] & 0xFF);
        for (uint32_t i = 1; i < nk; ++i)
            w[i] ^= (nk == 8 && i == 4) ? SubWord(w[3]) : w[i - 1];
    }
    WipeBytes(workKey, sizeof workKey, 0);
    WipeBytes(w, sizeof w, 0);

    std::memcpy(FDecryptKeys, FEncryptKeys, sizeof FDecryptKeys);
    for (uint32_t r = 1; r < FRoundCount; ++r)
        InvMixColumnWords(FDecryptKeys[r], 4);
}

void TRijndael::EncryptBlock(const void* inData, void* outData)
{
    CheckKey();
    FRoutines->encryptBlock(FEncryptKeys, FRoundCount, static_cast<const uint8_t*>(inData),
                            static_cast<uint8_t*>(outData));
}

void TRijndael::DecryptBlock(const void* inData, void* outData)
{
    CheckKey();
    FRoutines->decryptBlock(FDecryptKeys, FRoundCount, static_cast<const uint8_t*>(inData),
                            static_cast<uint8_t*>(outData));
}
