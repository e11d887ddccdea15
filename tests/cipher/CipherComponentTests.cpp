/*
 * Tests TRijndael as a component: which key sizes it takes, what it refuses without a key, its
 * fixed properties, how the selected mode steers the buffer calls, the text calls and ownership.
 * XorBytes is covered here too. Most mode checks run two objects with the same key and vector, one
 * through the general call and one through the specific routine, and compare the bytes. Since each
 * call advances the chain, a test that decrypts with the object that encrypted has to call
 * ResetChain first.
 */
#include <functional>

#include <gtest/gtest.h>

#include "cipher/Base64.h"
#include "ModeTests.h"

namespace {

// These 32 bytes serve every accepted size: a 128-bit setup uses the first 16 and a 192-bit setup
// the first 24.
const Bytes Key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes Iv = Hex("000102030405060708090a0b0c0d0e0f");

// E is named by the caller and F is deduced. An exception of another type is not caught here, so
// it leaves the helper and fails the test. Failures recorded here are not fatal, and the caller's
// remaining checks still run.
template <class E, class F>
void ExpectMessage(F&& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

// A size is valid when it is a multiple of 4 from 4 to 256 bits.
TEST(CipherComponent, KeySizeRule)
{
    // 1, 2, 130 and 257 are not multiples of 4. 260 and 0xFFFFFFFC are, so these two test the
    // upper limit alone; read as a signed number the last would be -4 and slip under it.
    for (uint32_t bits : {0u, 1u, 2u, 130u, 257u, 260u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(bits);
        TRijndael aes;
        ExpectMessage<ECipherError>([&] { aes.InitCipher(Key.data(), bits, nullptr); }, "Invalid key size");
        EXPECT_FALSE(aes.KeyReady());
    }
    // 4 and 252 show that the component is not restricted to the three standard AES sizes.
    for (uint32_t bits : {4u, 128u, 192u, 252u, 256u}) {
        SCOPED_TRACE(bits);
        TRijndael aes;
        aes.InitCipher(Key.data(), bits, nullptr);
        EXPECT_TRUE(aes.KeyReady());
    }
}

// A failed InitCipher must not leave the earlier key usable, or a caller that missed the exception
// would go on encrypting under the old key.
TEST(CipherComponent, RefusedSizeWipesThePreviousKey)
{
    TRijndael aes;
    aes.InitCipher(Key.data(), 256, Iv.data());
    EXPECT_THROW(aes.InitCipher(Key.data(), 130, Iv.data()), ECipherError);
    EXPECT_FALSE(aes.KeyReady());
    EXPECT_EQ(aes.RoundCount(), 0u);
    // The data is encrypted in place, so any write made before the refusal would show in the
    // comparison below.
    Bytes data(16, 0x11);
    ExpectMessage<EBlockCipherError>([&] { aes.EncryptCBC(data.data(), data.data(), 16); }, "Cipher not initialized");
    EXPECT_EQ(data, Bytes(16, 0x11));
}

// Every operation that needs a key refuses a wiped object before touching anything.
TEST(CipherComponent, WipedObjectRefusesEveryKeyedOperation)
{
    TRijndael aes;
    aes.InitCipher(Key.data(), 128, Iv.data());
    aes.WipeKey();
    Bytes buffer(32, 0x3C);
    uint8_t* p = buffer.data();
    // The list is built first and run later. The lambdas refer to aes and p, which outlive it.
    std::vector<std::pair<std::string, std::function<void()>>> operations = {
        {"SetInitialVector", [&] { aes.SetInitialVector(p); }},
        {"GetChainValue", [&] { aes.GetChainValue(p); }},
        {"ResetChain", [&] { aes.ResetChain(); }},
        {"EncryptBlock", [&] { aes.EncryptBlock(p, p); }},
        {"DecryptBlock", [&] { aes.DecryptBlock(p, p); }},
        {"EncryptBuffer", [&] { aes.EncryptBuffer(p, p, 32); }},
        {"DecryptBuffer", [&] { aes.DecryptBuffer(p, p, 32); }},
        {"EncryptText", [&] { aes.EncryptText(""); }},
        {"DecryptText", [&] { aes.DecryptText(""); }},
    };
    for (TCiphermode mode : AllModes) {
        const ModeRoutines& r = Routines(mode);
        // Size 0 must raise as well, so the key check has to come before any early return for
        // empty input.
        for (uint32_t size : {0u, 32u}) {
            // r and size are captured by copy because the loop variables are gone by the time the
            // operation runs.
            operations.emplace_back(std::string("Encrypt") + r.name + " " + std::to_string(size),
                                    [&, r, size] { (aes.*r.encrypt)(p, p, size); });
            operations.emplace_back(std::string("Decrypt") + r.name + " " + std::to_string(size),
                                    [&, r, size] { (aes.*r.decrypt)(p, p, size); });
        }
    }
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        ExpectMessage<EBlockCipherError>(operation, "Cipher not initialized");
        // Checked after each operation, so a stray write is reported under the name of the one
        // that made it.
        EXPECT_EQ(buffer, Bytes(32, 0x3C));
    }
}

// Every value written differs from the one expected back, so a setter that stored its argument
// would be noticed.
TEST(CipherComponent, ConstantPropertiesIgnoreWrites)
{
    TRijndael aes;
    aes.SetId(1);
    aes.SetAlgorithm("DES");
    aes.SetMaxKeySize(64);
    aes.SetBlockSize(64);
    EXPECT_EQ(aes.Id(), 9);
    EXPECT_EQ(aes.Algorithm(), "Rijndael");
    EXPECT_EQ(aes.MaxKeySize(), 256);
    EXPECT_EQ(aes.BlockSize(), 128);
}

// Stored while it differs from the default, and no longer once it is back to CBC.
TEST(CipherComponent, ModeIsStoredOnlyWhenNotCbc)
{
    TRijndael aes;
    EXPECT_EQ(aes.CipherMode(), cmCBC);
    EXPECT_FALSE(aes.IsCipherModeStored());
    aes.SetCipherMode(cmOFB);
    EXPECT_TRUE(aes.IsCipherModeStored());
    EXPECT_EQ(aes.CipherMode(), cmOFB);
    aes.SetCipherMode(cmCBC);
    EXPECT_FALSE(aes.IsCipherModeStored());
}

TEST(CipherComponent, BufferOperationsFollowTheMode)
{
    // 33 bytes: two whole blocks and a tail of one byte, so the handling of the tail is compared
    // too.
    const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130");
    for (TCiphermode mode : AllModes) {
        SCOPED_TRACE(Routines(mode).name);
        TRijndael viaBuffer, viaRoutine;
        viaBuffer.InitCipher(Key.data(), 256, Iv.data());
        viaRoutine.InitCipher(Key.data(), 256, Iv.data());
        // CBC is deliberately left unset, which makes that round test the default mode.
        if (mode != cmCBC)
            viaBuffer.SetCipherMode(mode);
        Bytes a(plain.size()), b(plain.size());
        viaBuffer.EncryptBuffer(plain.data(), a.data(), static_cast<uint32_t>(plain.size()));
        (viaRoutine.*Routines(mode).encrypt)(plain.data(), b.data(), static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(a, b);
        // Encryption has advanced the chain; decryption must start from the same vector. It then
        // runs in place.
        viaBuffer.ResetChain();
        viaBuffer.DecryptBuffer(a.data(), a.data(), static_cast<uint32_t>(a.size()));
        EXPECT_EQ(a, plain);
    }
}

// SetCipherMode keeps the chain value. The CTR part therefore counts on from what CBC left after
// its 16 bytes, not from Iv, just as when the reference calls the two routines in turn.
TEST(CipherComponent, ChangingTheModeContinuesTheChain)
{
    const Bytes plain(48, 0x42);
    TRijndael mixed, reference;
    mixed.InitCipher(Key.data(), 128, Iv.data());
    reference.InitCipher(Key.data(), 128, Iv.data());
    Bytes a(48), b(48);
    mixed.EncryptBuffer(plain.data(), a.data(), 16);
    mixed.SetCipherMode(cmCTR);
    mixed.EncryptBuffer(plain.data() + 16, a.data() + 16, 32);
    reference.EncryptCBC(plain.data(), b.data(), 16);
    reference.EncryptCTR(plain.data() + 16, b.data() + 16, 32);
    EXPECT_EQ(a, b);
}

TEST(CipherComponent, TextGoesThroughCfb8InEveryMode)
{
    // 26 bytes, among them 0x01 and 0xFF. CFB8 keeps the length, and Base64 turns 26 bytes into 36
    // printable characters.
    const std::string text = "Hello, chain! \x01\xFF bytes too";
    for (TCiphermode mode : AllModes) {
        SCOPED_TRACE(Routines(mode).name);
        TRijndael aes, reference;
        aes.InitCipher(Key.data(), 192, Iv.data());
        reference.InitCipher(Key.data(), 192, Iv.data());
        aes.SetCipherMode(mode);

        const std::string encrypted = aes.EncryptText(text);
        std::string cfb8(text.size(), '\0');
        reference.EncryptCFB8bit(text.data(), &cfb8[0], static_cast<uint32_t>(text.size()));
        EXPECT_EQ(encrypted, Base64EncodeString(cfb8));

        // Decrypting from the advanced chain does not give the text back; from the start it does.
        EXPECT_NE(aes.DecryptText(encrypted), text);
        aes.ResetChain();
        EXPECT_EQ(aes.DecryptText(encrypted), text);
    }
}

// With a key present, empty text gives empty text. The same calls on a wiped object raise.
TEST(CipherComponent, EmptyTextOnAKeyedObject)
{
    TRijndael aes;
    aes.InitCipher(Key.data(), 128, nullptr);
    EXPECT_EQ(aes.EncryptText(""), "");
    EXPECT_EQ(aes.DecryptText(""), "");
}

TEST(CipherComponent, XorBytes)
{
    Bytes destination = Hex("00ff0ff0");
    XorBytes(destination.data(), Hex("ffffffff").data(), 0);
    EXPECT_EQ(ToHex(destination), "00ff0ff0");
    // A count of 3 changes three bytes: 00, ff, 0f xor 0f gives 0f, f0, 00, and the fourth byte
    // stays f0.
    XorBytes(destination.data(), Hex("0f0f0f").data(), 3);
    EXPECT_EQ(ToHex(destination), "0ff000f0");

    // In order: with the destination one byte after the source, each byte takes the one just
    // xored, so the buffer becomes its running xor.
    Bytes bits = Hex("0102040810204080");
    // Worked through: 02 xor 01 is 03, 04 xor 03 is 07, 08 xor 07 is 0f. An implementation that
    // read several source bytes ahead would use the old values instead.
    XorBytes(bits.data() + 1, bits.data(), 7);
    EXPECT_EQ(ToHex(bits), "0103070f1f3f7fff");
}

// Overlapping buffers at every small distance give what the byte-by-byte definition gives.
TEST(CipherComponent, XorBytesOverlapping)
{
    const Bytes start = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    for (int distance = -6; distance <= 6; ++distance) {
        for (uint32_t count : {1u, 3u, 4u, 5u, 9u, 16u}) {
            SCOPED_TRACE("distance " + std::to_string(distance) + " count " + std::to_string(count));
            Bytes actual = start, expected = start;
            // The source starts at 6, so the destination ranges from 0 to 12. With 16 bytes the
            // highest index touched is 27, inside the 32 bytes of start.
            const size_t source = 6, destination = static_cast<size_t>(6 + distance);
            for (uint32_t i = 0; i < count; ++i)
                expected[destination + i] ^= expected[source + i];
            XorBytes(actual.data() + destination, actual.data() + source, count);
            EXPECT_EQ(ToHex(actual), ToHex(expected));
        }
    }
}

// There is no delete here: form owns the cipher and goes out of scope with the key still loaded.
// The lookup also shows that names match regardless of case.
TEST(CipherComponent, OwnerFreesAKeyedCipher)
{
    TComponent form(nullptr);
    auto* aes = new TRijndael(&form);
    aes->SetName("AES");
    aes->InitCipher(Key.data(), 256, Iv.data());
    EXPECT_EQ(form.FindComponent("aes"), aes);
}

} // namespace
