#include "tools/devsim/BodyCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "rtl/SysUtils.h"

namespace devsim {

namespace {

const EVP_CIPHER* CbcFor(std::size_t keySize)
{
    switch (keySize) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: throw ERangeError("AES key must be 16, 24 or 32 bytes");
    }
}

} // namespace

TBodyCipher::TBodyCipher(std::vector<std::uint8_t> key, const std::array<std::uint8_t, 16>& initialVector)
    : FKey(std::move(key))
    , FInitialVector(initialVector)
    , FChain(initialVector)
{
    CbcFor(FKey.size());
}

std::vector<std::uint8_t> TBodyCipher::Decrypt(const std::vector<std::uint8_t>& body, bool fromStart) const
{
    if (body.size() % 16 != 0)
        throw ERangeError("body is not a whole number of blocks");
    std::vector<std::uint8_t> plain(body.size());
    if (body.empty())
        return plain;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const std::uint8_t* iv = fromStart ? FInitialVector.data() : FChain.data();
    int written = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), CbcFor(FKey.size()), nullptr, FKey.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, body.data(), static_cast<int>(body.size())) != 1 ||
        static_cast<std::size_t>(written) != body.size()) {
        throw Exception("AES-CBC decryption failed");
    }
    return plain;
}

void TBodyCipher::Advance(const std::vector<std::uint8_t>& body)
{
    if (body.size() < 16)
        return;
    std::copy(body.end() - 16, body.end(), FChain.begin());
}

void TBodyCipher::Restart() { FChain = FInitialVector; }

} // namespace devsim
