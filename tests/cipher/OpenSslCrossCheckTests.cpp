#include <random>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "ModeTests.h"

namespace {

// The EVP cipher of each mode whose output, for one run over the data, is the standard one.
const EVP_CIPHER* EvpCipher(TCiphermode mode, size_t keyBytes)
{
    using Factory = const EVP_CIPHER* (*)();
    // Rows by mode, columns by key size 128, 192, 256.
    static const Factory factories[][3] = {
        {EVP_aes_128_cbc, EVP_aes_192_cbc, EVP_aes_256_cbc},
        {EVP_aes_128_cfb8, EVP_aes_192_cfb8, EVP_aes_256_cfb8},
        {EVP_aes_128_cfb128, EVP_aes_192_cfb128, EVP_aes_256_cfb128},
        {EVP_aes_128_ofb, EVP_aes_192_ofb, EVP_aes_256_ofb},
        {EVP_aes_128_ctr, EVP_aes_192_ctr, EVP_aes_256_ctr},
    };
    // The mode's value picks the row, so the rows must keep the order of TCiphermode. The key size
    // picks the column: 16 gives 0, 24 gives 1 and 32 gives 2. Other sizes are not expected here.
    return factories[mode][(keyBytes - 16) / 8]();
}

Bytes OpenSsl(TCiphermode mode, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& input)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EvpCipher(mode, key.size()), nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    // With padding on, CBC encryption would add up to a whole block. With it off, CBC accepts only
    // whole blocks, which is why the caller rounds its length down.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // One spare block beyond the input, cut off below to the length OpenSSL reports.
    Bytes output(input.size() + 16);
    int length = 0, last = 0;
    EVP_CipherUpdate(ctx, output.data(), &length, input.data(), static_cast<int>(input.size()));
    EVP_CipherFinal_ex(ctx, output.data() + length, &last);
    EVP_CIPHER_CTX_free(ctx);
    output.resize(static_cast<size_t>(length + last));
    return output;
}

Bytes RandomBytes(std::mt19937& random, size_t count)
{
    Bytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Random keys, vectors and lengths; CBC on whole blocks only, the stream modes on any length,
// each also split into calls at multiples of 16.
TEST(OpenSslCrossCheck, EveryModeOnRandomData)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 60; ++round) {
        const size_t keyBytes = 16 + 8 * (round % 3);
        const Bytes key = RandomBytes(random, keyBytes);
        const Bytes iv = RandomBytes(random, 16);
        size_t length = random() % 300;
        for (TCiphermode mode : AllModes) {
            const size_t size = mode == cmCBC ? length / 16 * 16 : length;
            const Bytes plain = RandomBytes(random, size);
            const Bytes expected = OpenSsl(mode, true, key, iv, plain);
            ASSERT_EQ(OpenSsl(mode, false, key, iv, expected), plain);
            const std::vector<size_t> split = {16 * (random() % 8), 16 * (random() % 8)};
            for (const auto& calls : {std::vector<size_t>{}, split}) {
                SCOPED_TRACE(std::string(Routines(mode).name) + " round " + std::to_string(round) + " size " +
                             std::to_string(size) + " calls " + std::to_string(calls.size()));
                TRijndael aes;
                aes.InitCipher(key.data(), static_cast<uint32_t>(keyBytes * 8), iv.data());
                EXPECT_EQ(ToHex(RunInCalls(aes, Routines(mode).encrypt, plain, calls, false)), ToHex(expected));
                aes.ResetChain();
                EXPECT_EQ(RunInCalls(aes, Routines(mode).decrypt, expected, calls, true), plain);
            }
        }
    }
}

// The counter runs over all 128 bits, as the standard incrementing function does.
TEST(OpenSslCrossCheck, CtrCarryAcrossTheWholeCounter)
{
    const Bytes key = Bytes(16, 0x2B);
    for (const char* start :
         {"000000000000000000000000fffffffe", "00000000ffffffffffffffffffffffff", "fffffffffffffffffffffffffffffffe"}) {
        SCOPED_TRACE(start);
        const Bytes iv = Hex(start);
        const Bytes plain(64, 0);
        TRijndael aes;
        aes.InitCipher(key.data(), 128, iv.data());
        EXPECT_EQ(RunInCalls(aes, &TBlockCipher::EncryptCTR, plain, {16}, false), OpenSsl(cmCTR, true, key, iv, plain));
    }
}

} // namespace
