/*
 * Holds what ciphers share: the key-ready flag with its size check, the choice of routine by
 * chaining mode, and text encryption by way of base64. InitCipher here only validates and sets the
 * flag; a derived class calls it before expanding the key, and WipeKey clears the flag last in the
 * chain of overrides.
 */
#include "cipher/CipherBase.h"

#include "cipher/Base64.h"
#include "cipher/CipherConst.h"
#include "rtl/Checked.h"

namespace {

// Sizes are 32-bit in the mode routines: a longer text is a range error, not a short one.
uint32_t TextSize(const std::string& text) { return rtl::RangeChecked<uint32_t>(static_cast<int64_t>(text.size())); }

} // namespace

void WipeBytes(void* destination, size_t count, uint8_t value)
{
    volatile auto* bytes = static_cast<volatile uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = value;
}

TCipher::TCipher(TComponent* owner) : TComponent(owner) {}

TCipher::~TCipher()
{
    // By now the derived parts are gone, so only the flag is left to clear.
    if (FKeyReady)
        TCipher::WipeKey();
}

void TCipher::InitCipher(const void* /*key*/, uint32_t sizeInBits, const void* /*initialVector*/)
{
    if (FKeyReady)
        WipeKey();
    if (sizeInBits == 0 || (sizeInBits & 3) != 0 || sizeInBits > static_cast<uint32_t>(MaxKeyBits()))
        throw ECipherError(SInvalidKeySize);
    FKeyReady = true;
}

void TCipher::WipeKey() { FKeyReady = false; }

std::string TCipher::EncryptText(const std::string& text)
{
    std::string encrypted(text.size(), '\0');
    // The size is unchanged by encryption, so 5 bytes of text give 5 encrypted bytes and 8 base64
    // characters.
    EncryptBuffer(text.data(), &encrypted[0], TextSize(text));
    return Base64EncodeString(encrypted);
}

std::string TCipher::DecryptText(const std::string& text)
{
    std::string decrypted = Base64DecodeString(text);
    DecryptBuffer(decrypted.data(), &decrypted[0], TextSize(decrypted));
    return decrypted;
}

TBlockCipher::TBlockCipher(TComponent* owner) : TCipher(owner) {}

void TBlockCipher::EncryptBuffer(const void* inData, void* outData, uint32_t size)
{
    // A new mode needs a case both here and in DecryptBuffer.
    switch (FCipherMode) {
    case cmCBC: EncryptCBC(inData, outData, size); break;
    case cmCFB8bit: EncryptCFB8bit(inData, outData, size); break;
    case cmCFBblock: EncryptCFBblock(inData, outData, size); break;
    case cmOFB: EncryptOFB(inData, outData, size); break;
    case cmCTR: EncryptCTR(inData, outData, size); break;
    }
}

void TBlockCipher::DecryptBuffer(const void* inData, void* outData, uint32_t size)
{
    switch (FCipherMode) {
    case cmCBC: DecryptCBC(inData, outData, size); break;
    case cmCFB8bit: DecryptCFB8bit(inData, outData, size); break;
    case cmCFBblock: DecryptCFBblock(inData, outData, size); break;
    case cmOFB: DecryptOFB(inData, outData, size); break;
    case cmCTR: DecryptCTR(inData, outData, size); break;
    }
}

std::string TBlockCipher::EncryptText(const std::string& text)
{
    std::string encrypted(text.size(), '\0');
    // One output byte per input byte, without the block tail handling of the other modes.
    // DecryptText must start from the same chaining value to get the text back.
    EncryptCFB8bit(text.data(), &encrypted[0], TextSize(text));
    return Base64EncodeString(encrypted);
}

std::string TBlockCipher::DecryptText(const std::string& text)
{
    std::string decrypted = Base64DecodeString(text);
    // Decrypts in place, which the mode routines allow when both pointers are equal.
    DecryptCFB8bit(decrypted.data(), &decrypted[0], TextSize(decrypted));
    return decrypted;
}
