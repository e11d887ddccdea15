#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "HexBytes.h"
#include "cipher/AesRoutines.h"
#include "cipher/CipherConst.h"
#include "cipher/RijndaelCipher.h"

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::ToHex;

namespace {

// The key size is not stored; it follows from the length of the hex key, 32 digits being 128 bits.
struct BlockCase {
    const char* key;
    uint32_t rounds;
    const char* plain;
    const char* cipher;
};

// FIPS-197 Appendix C.1, C.2, C.3: key, Nr, plaintext, output.
const BlockCase FipsCases[] = {
    {"000102030405060708090a0b0c0d0e0f", 10, "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", 12, "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 14, "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(Rijndael, Fips197AppendixCBothDirections)
{
    for (const BlockCase& c : FipsCases) {
        SCOPED_TRACE(c.key);
        const Bytes key = Hex(c.key);
        TRijndael aes;
        aes.InitCipher(key.data(), static_cast<uint32_t>(key.size() * 8), nullptr);
        EXPECT_EQ(aes.RoundCount(), c.rounds);

        Bytes out(16);
        aes.EncryptBlock(Hex(c.plain).data(), out.data());
        EXPECT_EQ(ToHex(out), c.cipher);
        aes.DecryptBlock(Hex(c.cipher).data(), out.data());
        EXPECT_EQ(ToHex(out), c.plain);

        // One buffer for input and output.
        Bytes block = Hex(c.plain);
        aes.EncryptBlock(block.data(), block.data());
        EXPECT_EQ(ToHex(block), c.cipher);
        aes.DecryptBlock(block.data(), block.data());
        EXPECT_EQ(ToHex(block), c.plain);
    }
}

Bytes OpenSslEcbEncrypt(const Bytes& paddedKey, const Bytes& block)
{
    const EVP_CIPHER* cipher = paddedKey.size() == 16 ? EVP_aes_128_ecb()
        : paddedKey.size() == 24                      ? EVP_aes_192_ecb()
                                                      : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(32);
    int len = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, paddedKey.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &len, block.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16);
    return out;
}

TEST(Rijndael, KeySizesUseWholeBytesZeroPadded)
{
    struct {
        uint32_t bits;
        size_t paddedBytes;
        uint32_t rounds;
    } const cases[] = {
        {4, 16, 10},   {12, 16, 10},  {64, 16, 10},  {132, 16, 10},
        {136, 24, 12}, {196, 24, 12}, {200, 32, 14}, {252, 32, 14},
    };
    const Bytes keyMaterial = Hex("f0e1d2c3b4a5968778695a4b3c2d1e0f0123456789abcdeffedcba9876543210");
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes padded(c.paddedBytes, 0);
        std::copy_n(keyMaterial.begin(), c.bits / 8, padded.begin());

        TRijndael aes;
        aes.InitCipher(keyMaterial.data(), c.bits, nullptr);
        EXPECT_EQ(aes.RoundCount(), c.rounds);
        Bytes out(16);
        aes.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(OpenSslEcbEncrypt(padded, plain)));
        aes.DecryptBlock(out.data(), out.data());
        EXPECT_EQ(out, plain);
    }
}

TEST(Rijndael, WipeKeyForgetsTheSchedule)
{
    const Bytes key = Hex(FipsCases[0].key);
    TRijndael aes;
    aes.InitCipher(key.data(), 128, nullptr);
    aes.WipeKey();
    EXPECT_EQ(aes.RoundCount(), 0u);
    EXPECT_FALSE(aes.KeyReady());
    Bytes block(16, 0x5A);
    const Bytes before = block;
    EXPECT_THROW(
        {
            try {
                aes.EncryptBlock(block.data(), block.data());
            } catch (const EBlockCipherError& e) {
                EXPECT_EQ(e.Message(), "Cipher not initialized");
                // Thrown again after the message check, so that the outer EXPECT_THROW still sees
                // the exception and its type.
                throw;
            }
        },
        EBlockCipherError);
    EXPECT_THROW(aes.DecryptBlock(block.data(), block.data()), EBlockCipherError);
    // Neither refused call may have written to the shared input and output buffer.
    EXPECT_EQ(block, before);
}

// CTest runs these tests once as they are and once with the portable switch set: each run must
// be on the path it means to test, or one path would go untested.
TEST(Rijndael, RunsOnThePathTheSwitchSelects)
{
    const char* value = std::getenv(CipherPortableVariable);
    const bool portableForced = value != nullptr && std::string(value) != "" && std::string(value) != "0";
#if defined(__x86_64__)
    const bool processorHasAes = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
#else
    const bool processorHasAes = false;
#endif
    EXPECT_EQ(AesInstructionRoutines() != nullptr, processorHasAes && !portableForced);
}

// The self-test works on an instance of its own: one without a key gains none, and a keyed
// one goes on with its key and chain as if no test had run.
TEST(Rijndael, SelfTestPassesAndLeavesTheInstanceAlone)
{
    EXPECT_TRUE(TRijndael::ClassRunSelfTest());

    TRijndael unkeyed;
    EXPECT_TRUE(unkeyed.RunSelfTest());
    EXPECT_FALSE(unkeyed.KeyReady());

    const Bytes key = Hex(FipsCases[0].key);
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain(32, 0x5A);
    TRijndael tested, untouched;
    tested.InitCipher(key.data(), 128, iv.data());
    untouched.InitCipher(key.data(), 128, iv.data());
    Bytes a(plain.size()), b(plain.size());
    tested.EncryptCBC(plain.data(), a.data(), 16);
    EXPECT_TRUE(tested.RunSelfTest());
    tested.EncryptCBC(plain.data() + 16, a.data() + 16, 16);
    untouched.EncryptCBC(plain.data(), b.data(), 32);
    EXPECT_EQ(ToHex(a), ToHex(b));
}

// FIPS-197 section 5.1.3 example column: MixColumns(db 13 53 45) = 8e 4d a1 bc.
TEST(Rijndael, InvMixColumnWordsUndoesMixColumns)
{
    // The second word is a column that MixColumns leaves as it is, since 02^03^01^01 = 01. It also
    // shows that a count of 2 reaches the second word.
    uint32_t words[2] = {PackWord(0x8e, 0x4d, 0xa1, 0xbc), PackWord(0x01, 0x01, 0x01, 0x01)};
    InvMixColumnWords(words, 2);
    EXPECT_EQ(words[0], PackWord(0xdb, 0x13, 0x53, 0x45));
    EXPECT_EQ(words[1], PackWord(0x01, 0x01, 0x01, 0x01));
}

// Independent of the table generator: shift-and-add with the reduction 0x11B.
uint8_t Times(uint8_t a, unsigned factor)
{
    // value doubles at each step and is reduced before it is used, so it fits in a byte whenever
    // it is added. Times(0x80, 2) skips the first bit, doubles to 0x100, reduces that to 0x1B and
    // returns 0x1B.
    unsigned product = 0;
    unsigned value = a;
    for (; factor != 0; factor >>= 1, value <<= 1) {
        if (value & 0x100)
            value ^= 0x11B;
        if (factor & 1)
            product ^= value;
    }
    return static_cast<uint8_t>(product);
}

uint32_t Rotl(uint32_t w, unsigned bits) { return bits == 0 ? w : (w << bits) | (w >> (32 - bits)); }

TEST(Rijndael, ConstantTablesFollowFromTheSBox)
{
    const TAesTables& t = AesTables;
    // FIPS-197 Figures 7 and 14, first rows.
    const Bytes sRow = Hex("637c777bf26b6fc53001672bfed7ab76");
    const Bytes siRow = Hex("52096ad53036a538bf40a39e81f3d7fb");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(t.S[i], sRow[i]);
        EXPECT_EQ(t.Si[i], siRow[i]);
    }
    for (unsigned x = 0; x < 256; ++x) {
        const uint8_t s = t.S[x];
        const uint8_t si = t.Si[x];
        // Holding for all 256 values, this proves that S has no duplicates and that Si is its
        // inverse.
        ASSERT_EQ(t.Si[s], x);
        // E combines the S-box with the MixColumns factors 2, 1, 1, 3. For x = 0, s is 0x63, and
        // the bytes are c6, 63, 63, a5.
        const uint32_t e = PackWord(Times(s, 2), s, s, Times(s, 3));
        // D does the same for decryption, using Si and the inverse factors 14, 9, 13, 11.
        const uint32_t d = PackWord(Times(si, 14), Times(si, 9), Times(si, 13), Times(si, 11));
        const uint8_t b = static_cast<uint8_t>(x);
        // M applies the inverse factors to x itself, without an S-box.
        const uint32_t m = PackWord(Times(b, 14), Times(b, 9), Times(b, 13), Times(b, 11));
        // Tables 1 to 3 are table 0 rotated left by one, two and three bytes, one table for each
        // byte position in a column.
        for (unsigned k = 0; k < 4; ++k) {
            ASSERT_EQ(t.E[k][x], Rotl(e, 8 * k)) << "E" << k << "[" << x << "]";
            ASSERT_EQ(t.D[k][x], Rotl(d, 8 * k)) << "D" << k << "[" << x << "]";
            ASSERT_EQ(t.M[k][x], Rotl(m, 8 * k)) << "M" << k << "[" << x << "]";
        }
    }
    // Each constant is the one before it doubled in the field: after 80 comes 0x100 ^ 0x11B = 1b,
    // and then 36.
    const Bytes rcon = Hex("01020408102040801b36");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t.Rcon[i], rcon[i]);
}

} // namespace
