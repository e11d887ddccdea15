#pragma once
// The abstract cipher components: key set-up, wiping, buffer and text encryption, and the
// chaining-mode interface of block ciphers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

class ECipherError : public Exception {
public:
    using Exception::Exception;
};

class EBlockCipherError : public ECipherError {
public:
    using ECipherError::ECipherError;
};

// Kept in one byte, as stored descriptions hold it.
enum TCiphermode : uint8_t { cmCBC = 0, cmCFB8bit = 1, cmCFBblock = 2, cmOFB = 3, cmCTR = 4 };

// destination[i] ^= source[i] for i from 0 to count - 1, in that order.
inline void XorBytes(void* destination, const void* source, uint32_t count)
{
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    // Whole words give the same bytes unless the destination starts one to three bytes after
    // the source, where a byte xored earlier in the same word must feed the next one.
    const auto gap = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
    if (gap == 0 || gap >= 4) {
        for (; count >= 4; count -= 4, d += 4, s += 4) {
            uint32_t a, b;
            std::memcpy(&a, d, 4);
            std::memcpy(&b, s, 4);
            a ^= b;
            std::memcpy(d, &a, 4);
        }
    }
    for (; count != 0; --count)
        *d++ ^= *s++;
}

// Overwrites key material through volatile stores, so that a wipe just before an object's end
// is not dropped as a dead store.
void WipeBytes(void* destination, size_t count, uint8_t value);

class TCipher : public TComponent {
public:
    explicit TCipher(TComponent* owner);
    ~TCipher() override;

    // Published properties: the first three show class constants; their writers discard.
    int32_t Id() const { return CipherId(); }
    void SetId(int32_t value) { IgnoreIntegerWrite(value); }
    std::string Algorithm() const { return AlgorithmName(); }
    void SetAlgorithm(const std::string& value) { IgnoreStringWrite(value); }
    int32_t MaxKeySize() const { return MaxKeyBits(); }
    void SetMaxKeySize(int32_t value) { IgnoreIntegerWrite(value); }

    void IgnoreIntegerWrite(int32_t) {}
    void IgnoreStringWrite(const std::string&) {}

    bool KeyReady() const { return FKeyReady; }

    virtual int32_t CipherId() const = 0;
    virtual std::string AlgorithmName() const = 0;
    virtual int32_t MaxKeyBits() const = 0;
    virtual bool RunSelfTest() const = 0;
    // Wipes an old key first, so a refused size leaves no key behind.
    // Raises ECipherError "Invalid key size".
    virtual void InitCipher(const void* key, uint32_t sizeInBits, const void* initialVector);
    virtual void WipeKey();
    virtual void ResetChain() = 0;
    virtual void EncryptBuffer(const void* inData, void* outData, uint32_t size) = 0;
    virtual void DecryptBuffer(const void* inData, void* outData, uint32_t size) = 0;
    // Encrypted bytes as base64 text, and back; the chain runs on across calls.
    virtual std::string EncryptText(const std::string& text);
    virtual std::string DecryptText(const std::string& text);

private:
    bool FKeyReady = false;
};

class TBlockCipher : public TCipher {
public:
    explicit TBlockCipher(TComponent* owner);

    int32_t BlockSize() const { return BlockBits(); }
    void SetBlockSize(int32_t value) { IgnoreIntegerWrite(value); }
    TCiphermode CipherMode() const { return FCipherMode; }
    // Touches neither key nor chain: the next call continues from the current chaining value.
    void SetCipherMode(TCiphermode mode) { FCipherMode = mode; }
    // A description stores the mode only when it differs from the default.
    bool IsCipherModeStored() const { return FCipherMode != cmCBC; }

    // Dispatch to the routine of the current mode.
    void EncryptBuffer(const void* inData, void* outData, uint32_t size) override;
    void DecryptBuffer(const void* inData, void* outData, uint32_t size) override;
    // Always 8-bit CFB, whatever the mode: the text keeps its length.
    std::string EncryptText(const std::string& text) override;
    std::string DecryptText(const std::string& text) override;

    virtual int32_t BlockBits() const = 0;
    virtual void SetInitialVector(const void* initialVector) = 0;
    virtual void GetChainValue(void* chainValue) = 0;
    // One block; in and out may be the same buffer.
    virtual void EncryptBlock(const void* inData, void* outData) = 0;
    virtual void DecryptBlock(const void* inData, void* outData) = 0;
    // Buffers of any size; in and out may be the same buffer, but must not overlap otherwise.
    virtual void EncryptCBC(const void* inData, void* outData, uint32_t size) = 0;
    virtual void DecryptCBC(const void* inData, void* outData, uint32_t size) = 0;
    virtual void EncryptCFB8bit(const void* inData, void* outData, uint32_t size) = 0;
    virtual void DecryptCFB8bit(const void* inData, void* outData, uint32_t size) = 0;
    virtual void EncryptCFBblock(const void* inData, void* outData, uint32_t size) = 0;
    virtual void DecryptCFBblock(const void* inData, void* outData, uint32_t size) = 0;
    virtual void EncryptOFB(const void* inData, void* outData, uint32_t size) = 0;
    virtual void DecryptOFB(const void* inData, void* outData, uint32_t size) = 0;
    virtual void EncryptCTR(const void* inData, void* outData, uint32_t size) = 0;
    virtual void DecryptCTR(const void* inData, void* outData, uint32_t size) = 0;

protected:
    // Called by InitCipher only, after the size check has passed.
    virtual void ExpandKey(const void* key, uint32_t sizeInBits) = 0;

private:
    TCiphermode FCipherMode = cmCBC;
};
