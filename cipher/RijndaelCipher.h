#pragma once
// AES (Rijndael with a 128-bit block), keys of 4 to 256 bits: table-driven in both directions,
// or on the processor's AES instructions where it has them, with the same results.

#include <cstdint>
#include <string>

#include "cipher/BlockCiphers.h"

struct TAesBlockRoutines;

// Replaces each of count words (at least 1) by the InvMixColumns of that column.
void InvMixColumnWords(uint32_t* words, uint8_t count);

class TRijndael : public TBlockCipher128 {
public:
    static constexpr int32_t ClassCipherId() { return 9; }
    static std::string ClassAlgorithmName() { return "Rijndael"; }
    static constexpr int32_t ClassMaxKeyBits() { return 256; }
    // FIPS-197 Appendix C known answers, on an instance of its own.
    static bool ClassRunSelfTest();

    explicit TRijndael(TComponent* owner = nullptr);
    ~TRijndael() override;

    int32_t CipherId() const override { return ClassCipherId(); }
    std::string AlgorithmName() const override { return ClassAlgorithmName(); }
    int32_t MaxKeyBits() const override { return ClassMaxKeyBits(); }
    bool RunSelfTest() const override { return ClassRunSelfTest(); }
    void WipeKey() override;
    // Raise EBlockCipherError "Cipher not initialized" without a key.
    void EncryptBlock(const void* inData, void* outData) override;
    void DecryptBlock(const void* inData, void* outData) override;

    // 10, 12 or 14 with a key; 0 when wiped.
    uint32_t RoundCount() const { return FRoundCount; }

protected:
    // Only the whole bytes of the size count; the key is zero-padded to 16, 24 or 32 bytes.
    void ExpandKey(const void* key, uint32_t sizeInBits) override;

private:
    // EncryptCBC's whole blocks with the chain in registers.
    static void CbcEncryptBlocks(const TBlockCipher128& cipher, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                 uint8_t* chainValue);
    // DecryptCBC's whole blocks, several in flight.
    static void CbcDecryptBlocks(const TBlockCipher128& cipher, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                 uint8_t* chainValue);

    static constexpr int MaxRows = 15;
    static constexpr int RowWords = 8;

    // The portable routines or those on AES instructions, as chosen for the process.
    const TAesBlockRoutines* const FRoutines;
    uint32_t FRoundCount = 0;
    // Row r: the round key of round r in words 0 to 3. Rows above FRoundCount stay zero. The
    // AES instructions read the rows as they are; aligned, no row crosses a cache line.
    alignas(16) uint32_t FEncryptKeys[MaxRows][RowWords] = {};
    // The equivalent inverse cipher's round keys (FIPS-197 5.3.5).
    alignas(16) uint32_t FDecryptKeys[MaxRows][RowWords] = {};
};
