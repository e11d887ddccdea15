/*
 * Runs the CBC, CFB, OFB and CTR modes over a 128-bit block transform that a derived class
 * supplies. InitCipher must come first: it has the key checked and expanded, settles the initial
 * vector and copies it into the chaining value. Every mode call then starts from FChainValue and
 * leaves it advanced, so a long message may be passed in pieces, cut at multiples of 16 bytes, and
 * ResetChain goes back to the initial vector for the next message. Only whole blocks in CBC
 * decryption need the inverse transform; the other modes and the tails run the encrypting
 * direction both ways.
 */
#include "cipher/BlockCiphers.h"

#include <cstring>

#include "cipher/CipherConst.h"

namespace {

// Word by word, as the block transform writes: a wider load of narrower stores would stall.
inline void CopyBlock(void* destination, const void* source)
{
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    for (int i = 0; i < 16; i += 4) {
        uint32_t word;
        std::memcpy(&word, s + i, 4);
        std::memcpy(d + i, &word, 4);
    }
}

} // namespace

TBlockCipher128::TBlockCipher128(TComponent* owner) : TBlockCipher(owner)
{
    // The same fill that WipeKey leaves, so the vectors look alike before the first key and after
    // a wipe.
    std::memset(FInitialVector, 0xFF, BlockBytes);
    std::memset(FChainValue, 0xFF, BlockBytes);
}

TBlockCipher128::~TBlockCipher128()
{
    // A derived destructor that has already wiped leaves KeyReady false, and the work is not
    // repeated. A virtual call could no longer reach the derived class here.
    if (KeyReady())
        TBlockCipher128::WipeKey();
}

void TBlockCipher128::InitCipher(const void* key, uint32_t sizeInBits, const void* initialVector)
{
    // Must precede ExpandKey: it wipes the old key, throws on a refused size, and sets the ready
    // flag that CheckKey needs in the calls below.
    TBlockCipher::InitCipher(key, sizeInBits, initialVector);
    ExpandKey(key, sizeInBits);
    if (initialVector != nullptr) {
        std::memcpy(FInitialVector, initialVector, BlockBytes);
    } else {
        std::memset(FInitialVector, 0, BlockBytes);
        EncryptBlock(FInitialVector, FInitialVector);
    }
    ResetChain();
}

void TBlockCipher128::WipeKey()
{
    WipeBytes(FInitialVector, BlockBytes, 0xFF);
    WipeBytes(FChainValue, BlockBytes, 0xFF);
    TBlockCipher::WipeKey();
}

void TBlockCipher128::ResetChain()
{
    CheckKey();
    std::memcpy(FChainValue, FInitialVector, BlockBytes);
}

void TBlockCipher128::SetInitialVector(const void* initialVector)
{
    CheckKey();
    std::memcpy(FInitialVector, initialVector, BlockBytes);
    ResetChain();
}

void TBlockCipher128::GetChainValue(void* chainValue)
{
    CheckKey();
    std::memcpy(chainValue, FChainValue, BlockBytes);
}

void TBlockCipher128::IncrementCounter()
{
    // The last byte is the lowest: an ending of 01 FF becomes 02 00, since FF wraps to 0 and
    // carries, while 02 is not zero and stops the loop.
    for (int i = BlockBytes - 1; i >= 0; --i) {
        if (++FChainValue[i] != 0)
            break;
    }
}

// CV = E(CV), then out = in xor the first count bytes of it. The rest of that block is dropped.
void TBlockCipher128::CryptTail(const uint8_t* in, uint8_t* out, uint32_t count)
{
    // The whole block stays in the chain even for a short count. Of 20 bytes, the last 4 use its
    // first 4 bytes, and a later call chains from all 16.
    EncryptBlock(FChainValue, FChainValue);
    // In place the data is already there, and memcpy must not be given overlapping buffers.
    if (out != in)
        std::memcpy(out, in, count);
    XorBytes(out, FChainValue, count);
}

void TBlockCipher128::EncryptCBC(const void* inData, void* outData, uint32_t size)
{
    CheckKey();
    const auto* in = static_cast<const uint8_t*>(inData);
    auto* out = static_cast<uint8_t*>(outData);
    const uint32_t blocks = size / BlockBytes;
    if (FCbcEncryptBlocks != nullptr && blocks != 0) {
        FCbcEncryptBlocks(*this, in, out, blocks, FChainValue);
        in += blocks * BlockBytes;
        out += blocks * BlockBytes;
    } else {
        for (uint32_t left = blocks; left != 0; --left) {
            // The xor is done in the chain buffer, so the input is read before out is written, and
            // the encrypted result is already the next chaining value.
            XorBytes(FChainValue, in, BlockBytes);
            EncryptBlock(FChainValue, FChainValue);
            CopyBlock(out, FChainValue);
            in += BlockBytes;
            out += BlockBytes;
        }
    }
    if (size % BlockBytes != 0)
        CryptTail(in, out, size % BlockBytes);
}

void TBlockCipher128::DecryptCBC(const void* inData, void* outData, uint32_t size)
{
    CheckKey();
    const auto* in = static_cast<const uint8_t*>(inData);
    auto* out = static_cast<uint8_t*>(outData);
    const uint32_t blocks = size / BlockBytes;
    if (FCbcDecryptBlocks != nullptr && blocks != 0) {
        FCbcDecryptBlocks(*this, in, out, blocks, FChainValue);
        in += blocks * BlockBytes;
        out += blocks * BlockBytes;
    } else {
        uint8_t cipherBlock[BlockBytes];
        uint8_t plainBlock[BlockBytes];
        for (uint32_t left = blocks; left != 0; --left) {
            // Kept aside because, in place, the store to out overwrites the ciphertext that must
            // chain the next block.
            std::memcpy(cipherBlock, in, BlockBytes);
            DecryptBlock(cipherBlock, plainBlock);
            XorBytes(plainBlock, FChainValue, BlockBytes);
            std::memcpy(FChainValue, cipherBlock, BlockBytes);
            CopyBlock(out, plainBlock);
            in += BlockBytes;
            out += BlockBytes;
        }
    }
    if (size % BlockBytes != 0)
        CryptTail(in, out, size % BlockBytes);
}

// Costs one block encryption per byte, of which only the first key stream byte is used. Calls may
// be split at any byte, as no key stream is left over.
void TBlockCipher128::CryptCFB8bit(const uint8_t* in, uint8_t* out, uint32_t size, bool encrypting)
{
    CheckKey();
    uint8_t keyStream[BlockBytes];
    for (uint32_t i = 0; i < size; ++i) {
        EncryptBlock(FChainValue, keyStream);
        const uint8_t inByte = in[i];
        const uint8_t outByte = static_cast<uint8_t>(inByte ^ keyStream[0]);
        // The chain is a 16-byte window over the ciphertext: the oldest byte drops out at the
        // front and the ranges overlap, hence memmove.
        std::memmove(FChainValue, FChainValue + 1, BlockBytes - 1);
        // The ciphertext byte is fed back in both directions: the output when encrypting, the
        // input when decrypting. Otherwise the two sides would drift apart after one byte.
        FChainValue[BlockBytes - 1] = encrypting ? outByte : inByte;
        out[i] = outByte;
    }
}

void TBlockCipher128::EncryptCFB8bit(const void* inData, void* outData, uint32_t size)
{
    CryptCFB8bit(static_cast<const uint8_t*>(inData), static_cast<uint8_t*>(outData), size, true);
}

void TBlockCipher128::DecryptCFB8bit(const void* inData, void* outData, uint32_t size)
{
    CryptCFB8bit(static_cast<const uint8_t*>(inData), static_cast<uint8_t*>(outData), size, false);
}

void TBlockCipher128::EncryptCFBblock(const void* inData, void* outData, uint32_t size)
{
    CheckKey();
    const auto* in = static_cast<const uint8_t*>(inData);
    auto* out = static_cast<uint8_t*>(outData);
    for (uint32_t blocks = size / BlockBytes; blocks != 0; --blocks) {
        EncryptBlock(FChainValue, FChainValue);
        // E(CV) xor plaintext is the ciphertext block, which is both the output and the next
        // chaining value.
        XorBytes(FChainValue, in, BlockBytes);
        std::memcpy(out, FChainValue, BlockBytes);
        in += BlockBytes;
        out += BlockBytes;
    }
    if (size % BlockBytes != 0)
        CryptTail(in, out, size % BlockBytes);
}

void TBlockCipher128::DecryptCFBblock(const void* inData, void* outData, uint32_t size)
{
    CheckKey();
    const auto* in = static_cast<const uint8_t*>(inData);
    auto* out = static_cast<uint8_t*>(outData);
    uint8_t keyStream[BlockBytes];
    for (uint32_t blocks = size / BlockBytes; blocks != 0; --blocks) {
        EncryptBlock(FChainValue, keyStream);
        // Both reads of the ciphertext, into the chain and into the xor, must come before the
        // write to out, which may be the same buffer.
        std::memcpy(FChainValue, in, BlockBytes);
        XorBytes(keyStream, in, BlockBytes);
        std::memcpy(out, keyStream, BlockBytes);
        in += BlockBytes;
        out += BlockBytes;
    }
    if (size % BlockBytes != 0)
        CryptTail(in, out, size % BlockBytes);
}

void TBlockCipher128::EncryptOFB(const void* inData, void* outData, uint32_t size)
{
    CheckKey();
    const auto* in = static_cast<const uint8_t*>(inData);
    auto* out = static_cast<uint8_t*>(outData);
    for (uint32_t blocks = size / BlockBytes; blocks != 0; --blocks) {
        // The chain depends on key and vector alone, never on the data, so the same steps serve
        // both directions.
        EncryptBlock(FChainValue, FChainValue);
        if (out != in)
            std::memcpy(out, in, BlockBytes);
        XorBytes(out, FChainValue, BlockBytes);
        in += BlockBytes;
        out += BlockBytes;
    }
    if (size % BlockBytes != 0)
        CryptTail(in, out, size % BlockBytes);
}

void TBlockCipher128::DecryptOFB(const void* inData, void* outData, uint32_t size)
{
    TBlockCipher128::EncryptOFB(inData, outData, size);
}

void TBlockCipher128::EncryptCTR(const void* inData, void* outData, uint32_t size)
{
    CheckKey();
    const auto* in = static_cast<const uint8_t*>(inData);
    auto* out = static_cast<uint8_t*>(outData);
    uint8_t keyStream[BlockBytes];
    uint32_t remaining = size;
    while (remaining != 0) {
        const uint32_t count = remaining < BlockBytes ? remaining : BlockBytes;
        EncryptBlock(FChainValue, keyStream);
        // Steps after the encryption, so the first block uses the initial vector itself. It steps
        // for a short block too: a 5-byte call drops 11 key stream bytes, and the next call starts
        // on a new counter.
        IncrementCounter();
        if (out != in)
            std::memcpy(out, in, count);
        XorBytes(out, keyStream, count);
        in += count;
        out += count;
        remaining -= count;
    }
}

void TBlockCipher128::DecryptCTR(const void* inData, void* outData, uint32_t size)
{
    TBlockCipher128::EncryptCTR(inData, outData, size);
}
