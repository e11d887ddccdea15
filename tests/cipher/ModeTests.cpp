/*
 * Checks the chaining modes of TRijndael in three ways: against published known answers, against
 * rules for the chain value (CV) stated through the bare block transform, and against a second
 * cipher that handles CBC block by block. RunInCalls passes the data through a mode routine in one
 * or several calls, in place or into another buffer, so the tests also establish what survives
 * between calls. The chain value is the state the calls share, and ResetChain takes it back to the
 * initial vector before each new run.
 */
#include <gtest/gtest.h>

#include "ModeTests.h"

namespace {

// 64 bytes, four whole blocks. A shorter known answer covers only the beginning of it.
const char* const Plain64 = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const Key128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const Key192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char* const Key256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char* const Iv = "000102030405060708090a0b0c0d0e0f";
// Its last byte is ff, so the very first increment already carries: the ending feff becomes ff00.
const char* const Counter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// One published example, kept as hex text so that it can be compared with ToHex output and printed
// on failure.
struct KnownAnswer {
    TCiphermode mode;
    const char* key;
    // The chain value to start from; in the CTR rows it is the first counter block.
    const char* iv;
    const char* cipher; // of the first len(cipher) bytes of Plain64
};

// NIST SP 800-38A F.2.1/3/5, F.3.7/11, F.3.13/17, F.4.1/5, F.5.1/5: mode, key, IV, ciphertext.
const KnownAnswer Sp80038a[] = {
    {cmCBC, Key128, Iv,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {cmCBC, Key192, Iv,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {cmCBC, Key256, Iv,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {cmCFB8bit, Key128, Iv, "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
    {cmCFB8bit, Key256, Iv, "dc1f1a8520a64db55fcc8ac554844e889700"},
    {cmCFBblock, Key128, Iv,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {cmCFBblock, Key256, Iv,
     "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    {cmOFB, Key128, Iv,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {cmOFB, Key256, Iv,
     "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
     "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
    {cmCTR, Key128, Counter,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {cmCTR, Key256, Counter,
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

// One call, calls split at multiples of 16, and each of those in place.
const std::vector<std::vector<size_t>> CallPatterns = {{}, {16}, {16, 32}, {32, 0, 16}};

// Each example runs with every call pattern, both in place and into a separate buffer. The pattern
// 32, 0, 16 on 64 bytes leaves 16 for the last call and puts an empty call in the middle, which
// must not disturb the chain.
TEST(ChainingModes, Sp80038aKnownAnswersBothDirections)
{
    for (const KnownAnswer& c : Sp80038a) {
        const ModeRoutines& routines = Routines(c.mode);
        const Bytes key = Hex(c.key);
        const Bytes iv = Hex(c.iv);
        const Bytes cipher = Hex(c.cipher);
        Bytes plain = Hex(Plain64);
        // The 8-bit CFB rows hold 18 bytes of ciphertext, so the plaintext is cut to 18; the other
        // rows use all 64.
        plain.resize(cipher.size());
        for (const auto& calls : CallPatterns) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(std::string(routines.name) + " key " + c.key + " calls " + std::to_string(calls.size()) +
                             (inPlace ? " in place" : ""));
                TRijndael aes;
                // The key size is given in bits: 16 bytes become 128.
                aes.InitCipher(key.data(), static_cast<uint32_t>(key.size() * 8), iv.data());
                EXPECT_EQ(ToHex(RunInCalls(aes, routines.encrypt, plain, calls, inPlace)), c.cipher);
                aes.ResetChain();
                EXPECT_EQ(ToHex(RunInCalls(aes, routines.decrypt, cipher, calls, inPlace)), ToHex(plain));
            }
        }
    }
}

// Gives each test a fresh cipher with Key128 and Iv loaded, plus helpers that state the expected
// results in terms of single blocks.
class KeyedAes : public ::testing::Test {
protected:
    // The Hex results exist only until the end of this statement, so InitCipher must take what it
    // needs during the call.
    void SetUp() override { aes.InitCipher(Hex(Key128).data(), 128, Hex(Iv).data()); }

    // The bare transform E under the current key. CounterCarriesAndWraps calls it before reading
    // the chain value and so depends on EncryptBlock leaving the chain alone.
    Bytes EncryptedBlock(const Bytes& block)
    {
        Bytes out(16);
        aes.EncryptBlock(block.data(), out.data());
        return out;
    }

    Bytes ChainValue()
    {
        Bytes cv(16);
        aes.GetChainValue(cv.data());
        return cv;
    }

    // b must be at least as long as a, whose length decides the result's. Taking a by value leaves
    // the caller's bytes unchanged.
    static Bytes Xor(Bytes a, const Bytes& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] ^= b[i];
        return a;
    }

    TRijndael aes;
};

// A tail of t bytes after the whole blocks: CV = E(CV), then out = in xor its first t bytes.
// DecryptCBC uses E there as well, so it undoes EncryptCBC of the tail.
TEST_F(KeyedAes, TrailingBytesUseTheEncryptedChainValue)
{
    const Bytes plain = Hex("000102030405060708090a0b0c0d0e0f10111213"); // 1 block + 4
    for (TCiphermode mode : {cmCBC, cmCFBblock}) {
        const ModeRoutines& routines = Routines(mode);
        SCOPED_TRACE(routines.name);
        // Size 5 has no whole block, so its tail uses E(Iv). Size 20 has one block and a tail of
        // 4, which uses E of the chain value after that block.
        for (size_t size : {size_t{5}, size_t{20}}) {
            const Bytes input(plain.begin(), plain.begin() + size);
            const size_t blockPart = size / 16 * 16;
            aes.ResetChain();
            // Encrypting the whole blocks alone reveals the chain value the tail will meet. The
            // chain is then reset and the full input encrypted in one call.
            const Bytes blocks =
                RunInCalls(aes, routines.encrypt, Bytes(input.begin(), input.begin() + blockPart), {}, false);
            const Bytes expectedCv = EncryptedBlock(ChainValue());
            aes.ResetChain();
            const Bytes encrypted = RunInCalls(aes, routines.encrypt, input, {}, false);

            EXPECT_EQ(ChainValue(), expectedCv);
            EXPECT_EQ(Bytes(encrypted.begin(), encrypted.begin() + blockPart), blocks);
            const Bytes tail(input.begin() + blockPart, input.end());
            EXPECT_EQ(Bytes(encrypted.begin() + blockPart, encrypted.end()),
                      Xor(tail, Bytes(expectedCv.begin(), expectedCv.begin() + tail.size())));

            aes.ResetChain();
            EXPECT_EQ(RunInCalls(aes, routines.decrypt, encrypted, {}, false), input);
            // Decryption has to end on the same chain value as encryption, or the two sides would
            // drift apart on the next message.
            EXPECT_EQ(ChainValue(), expectedCv);
        }
    }
}

// The chain is not reset between modes, so one comparison at the end covers all the calls. The
// sentinel is both input and output.
TEST_F(KeyedAes, SizeZeroWritesNothingAndKeepsTheChain)
{
    const Bytes cv = ChainValue();
    uint8_t sentinel = 0xA5;
    for (TCiphermode mode : AllModes) {
        (aes.*Routines(mode).encrypt)(&sentinel, &sentinel, 0);
        (aes.*Routines(mode).decrypt)(&sentinel, &sentinel, 0);
    }
    EXPECT_EQ(sentinel, 0xA5);
    EXPECT_EQ(ChainValue(), cv);
}

// Without a vector the chain starts from E of sixteen zero bytes under the new key; a vector that
// is passed in is used unchanged.
TEST_F(KeyedAes, InitCipherWithoutVectorStartsFromEncryptedZeroBlock)
{
    // Rekeying with 192 bits replaces the key from SetUp, so EncryptedBlock already uses the new
    // one.
    const Bytes key = Hex(Key192);
    aes.InitCipher(key.data(), 192, nullptr);
    EXPECT_EQ(ChainValue(), EncryptedBlock(Bytes(16, 0)));
    aes.InitCipher(key.data(), 192, Hex(Counter).data());
    EXPECT_EQ(ToHex(ChainValue()), Counter);
}

// After the first pass the chain value has moved on from Iv. Equal ciphertext in the second pass
// shows that setting the vector discards all that state.
TEST_F(KeyedAes, SetInitialVectorRestartsTheChain)
{
    const Bytes plain = Hex(Plain64);
    Bytes first(64), again(64);
    aes.EncryptCBC(plain.data(), first.data(), 64);
    aes.SetInitialVector(Hex(Iv).data());
    EXPECT_EQ(ToHex(ChainValue()), Iv);
    aes.EncryptCBC(plain.data(), again.data(), 64);
    EXPECT_EQ(again, first);
}

// The counter is one 16-byte number with its lowest byte last. The cases carry over one byte (00ff
// to 0100), carry from the lower into the upper eight bytes (07 becomes 08), and wrap from all
// ones to zero.
TEST_F(KeyedAes, CounterCarriesAndWraps)
{
    struct {
        const char* start;
        const char* afterOneBlock;
    } const cases[] = {
        {"000102030405060708090a0b0c0d00ff", "000102030405060708090a0b0c0d0100"},
        {"0001020304050607ffffffffffffffff",
         "0001020304050608"
         "0000000000000000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        aes.SetInitialVector(Hex(c.start).data());
        // Zero plaintext makes the output the keystream itself, ready to compare with E(counter).
        Bytes data(16, 0);
        aes.EncryptCTR(data.data(), data.data(), 16);
        EXPECT_EQ(data, EncryptedBlock(Hex(c.start))); // keystream of the old counter
        EXPECT_EQ(ToHex(ChainValue()), c.afterOneBlock);
    }
}

// In OFB and CTR the keystream does not depend on the data, so encrypting twice from the same
// start cancels out. The 23 bytes are one block and a tail of 7, which must obey this as well.
TEST_F(KeyedAes, StreamModesUndoThemselves)
{
    const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac"); // 23 bytes
    for (TCiphermode mode : {cmOFB, cmCTR}) {
        SCOPED_TRACE(Routines(mode).name);
        aes.ResetChain();
        const Bytes once = RunInCalls(aes, Routines(mode).encrypt, plain, {}, false);
        aes.ResetChain();
        EXPECT_EQ(RunInCalls(aes, Routines(mode).encrypt, once, {}, false), plain);
    }
}

// 8-bit CFB keeps its whole state in the CV, so any split gives the same bytes.
TEST_F(KeyedAes, Cfb8MaySplitAnywhere)
{
    const Bytes plain = Hex(Plain64);
    const Bytes whole = RunInCalls(aes, &TBlockCipher::EncryptCFB8bit, plain, {}, false);
    // The sizes lead to cuts after each of the first 16 bytes, then at 3, 17 and 18, then at 17,
    // 47 and 49. What is left of the 64 bytes goes into the last call.
    const std::vector<std::vector<size_t>> splits = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 14, 1}, {17, 30, 2}};
    for (const auto& split : splits) {
        for (bool inPlace : {false, true}) {
            aes.ResetChain();
            EXPECT_EQ(RunInCalls(aes, &TBlockCipher::EncryptCFB8bit, plain, split, inPlace), whole);
            aes.ResetChain();
            EXPECT_EQ(RunInCalls(aes, &TBlockCipher::DecryptCFB8bit, whole, split, inPlace), plain);
        }
    }
}

// Away from multiples of 16 the block modes start a fresh block at each call.
TEST_F(KeyedAes, SplitInsideABlockChangesTheBlockModes)
{
    const Bytes plain = Hex(Plain64);
    for (TCiphermode mode : {cmCBC, cmCFBblock, cmOFB, cmCTR}) {
        SCOPED_TRACE(Routines(mode).name);
        aes.ResetChain();
        const Bytes whole = RunInCalls(aes, Routines(mode).encrypt, plain, {}, false);
        aes.ResetChain();
        EXPECT_NE(RunInCalls(aes, Routines(mode).encrypt, plain, {8}, false), whole);
    }
}

} // namespace

namespace {

// The same AES behind TBlockCipher128's own block loops: it sets no whole-buffer CBC routines,
// so its EncryptCBC and DecryptCBC make one block call per block.
class PerBlockAes : public TBlockCipher128 {
public:
    PerBlockAes() : TBlockCipher128(nullptr) {}
    int32_t CipherId() const override { return 0; }
    std::string AlgorithmName() const override { return "per-block"; }
    int32_t MaxKeyBits() const override { return 256; }
    bool RunSelfTest() const override { return false; }
    // The key check concerns this object, while the expanded key sits in FInner. Checking here
    // makes a wiped or never keyed PerBlockAes refuse even if FInner still has a key.
    void EncryptBlock(const void* in, void* out) override
    {
        CheckKey();
        FInner.EncryptBlock(in, out);
    }
    void DecryptBlock(const void* in, void* out) override
    {
        CheckKey();
        FInner.DecryptBlock(in, out);
    }

protected:
    // The only place where FInner gets its key. It needs no vector because just its block
    // transform is used; the chain that matters belongs to the outer object.
    void ExpandKey(const void* key, uint32_t sizeInBits) override { FInner.InitCipher(key, sizeInBits, nullptr); }

private:
    TRijndael FInner;
};

// TRijndael's whole-buffer CBC routines give exactly what the loops over the block transform
// give, for every round count, across calls of block counts around the routines' groups (two
// blocks at a time on the tables, eight on AES instructions), with a tail, and in place.
TEST(ChainingModes, CbcBufferRoutinesMatchTheBlockLoop)
{
    // 601 bytes: 37 whole blocks and a tail of 9.
    Bytes plain(16 * 37 + 9);
    // The values start 7, 138, 13. As 131 is odd they repeat only after 256 bytes, so neighbouring
    // blocks differ and a mixed-up block order would show.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 131 + 7);
    const Bytes key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // The last pattern makes calls of 7, 9 and 17 blocks, then 73 bytes: 4 blocks and the tail.
    // The second has a 5-byte call in the middle, so the later blocks continue from the chain
    // value a tail leaves behind.
    const std::vector<std::vector<size_t>> calls = {{}, {16, 48, 5}, {0, 160, 16}, {16 * 7, 16 * 9, 16 * 17}};
    // These sizes give 10, 12 and 14 rounds.
    for (uint32_t bits : {128u, 192u, 256u}) {
        for (const auto& split : calls) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(split.size()) + " splits" +
                             (inPlace ? ", in place" : ""));
                TRijndael fast;
                PerBlockAes reference;
                fast.InitCipher(key.data(), bits, Hex(Iv).data());
                reference.InitCipher(key.data(), bits, Hex(Iv).data());
                // The block loop supplies the expected ciphertext, and both objects later decrypt
                // this same buffer.
                const Bytes cipher = RunInCalls(reference, &TBlockCipher::EncryptCBC, plain, split, inPlace);
                EXPECT_EQ(ToHex(RunInCalls(fast, &TBlockCipher::EncryptCBC, plain, split, inPlace)), ToHex(cipher));
                Bytes a(16), b(16);
                fast.GetChainValue(a.data());
                reference.GetChainValue(b.data());
                // Correct output alone is not enough: a wrong chain value left by the last call
                // would damage only the next one, so it is compared separately.
                EXPECT_EQ(a, b);

                fast.ResetChain();
                reference.ResetChain();
                // In place is the hard case for CBC decryption: each block needs the ciphertext of
                // the one before, which has been overwritten by then unless the routine kept a
                // copy.
                EXPECT_EQ(ToHex(RunInCalls(fast, &TBlockCipher::DecryptCBC, cipher, split, inPlace)), ToHex(plain));
                EXPECT_EQ(RunInCalls(reference, &TBlockCipher::DecryptCBC, cipher, split, inPlace), plain);
                fast.GetChainValue(a.data());
                reference.GetChainValue(b.data());
                EXPECT_EQ(a, b);
            }
        }
    }
}

} // namespace
