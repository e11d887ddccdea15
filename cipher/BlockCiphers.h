#pragma once
// Chaining of any 128-bit block transform over byte buffers, with a chaining value that
// persists between calls.

#include <cstdint>

#include "cipher/CipherBase.h"
#include "cipher/CipherConst.h"

class TBlockCipher128 : public TBlockCipher {
public:
    static constexpr uint32_t BlockBytes = 16;
    static constexpr int32_t ClassBlockBits() { return 128; }

    explicit TBlockCipher128(TComponent* owner);
    ~TBlockCipher128() override;

    int32_t BlockBits() const override { return ClassBlockBits(); }
    // Without an initial vector, the vector becomes E(sixteen zero bytes) under the new key.
    void InitCipher(const void* key, uint32_t sizeInBits, const void* initialVector) override;
    void WipeKey() override;
    void ResetChain() override;
    void SetInitialVector(const void* initialVector) override;
    void GetChainValue(void* chainValue) override;

    // A trailing partial block in CBC and CFB-block is xored with the first bytes of E(CV),
    // and E(CV) becomes the chaining value (DecryptCBC too uses E there).
    void EncryptCBC(const void* inData, void* outData, uint32_t size) override;
    void DecryptCBC(const void* inData, void* outData, uint32_t size) override;
    void EncryptCFB8bit(const void* inData, void* outData, uint32_t size) override;
    void DecryptCFB8bit(const void* inData, void* outData, uint32_t size) override;
    void EncryptCFBblock(const void* inData, void* outData, uint32_t size) override;
    void DecryptCFBblock(const void* inData, void* outData, uint32_t size) override;
    void EncryptOFB(const void* inData, void* outData, uint32_t size) override;
    void DecryptOFB(const void* inData, void* outData, uint32_t size) override;
    void EncryptCTR(const void* inData, void* outData, uint32_t size) override;
    void DecryptCTR(const void* inData, void* outData, uint32_t size) override;

protected:
    // Raises EBlockCipherError "Cipher not initialized" unless a key is set.
    void CheckKey() const
    {
        if (!KeyReady())
            throw EBlockCipherError(SCipherNotInitialized);
    }
    // The CV as one 128-bit big-endian number plus one, wrapping to zero.
    void IncrementCounter();

    // The whole blocks of EncryptCBC or DecryptCBC in one call, chain value in and out, for a
    // transform that can keep the chain in registers or work on several blocks at once. It must
    // give exactly what the loop over the block transform gives, also in place; without one,
    // the mode makes one block call per block.
    using CbcBlocksRoutine = void (*)(const TBlockCipher128& cipher, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                      uint8_t* chainValue);
    void SetCbcEncryptBlocks(CbcBlocksRoutine routine) { FCbcEncryptBlocks = routine; }
    void SetCbcDecryptBlocks(CbcBlocksRoutine routine) { FCbcDecryptBlocks = routine; }

private:
    void CryptCFB8bit(const uint8_t* in, uint8_t* out, uint32_t size, bool encrypting);
    void CryptTail(const uint8_t* in, uint8_t* out, uint32_t count);

    uint8_t FInitialVector[BlockBytes];
    uint8_t FChainValue[BlockBytes];
    CbcBlocksRoutine FCbcEncryptBlocks = nullptr;
    CbcBlocksRoutine FCbcDecryptBlocks = nullptr;
};
