#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace devsim {

// AES-CBC decryption of packet bodies over one running chain: each body continues from the last
// cipher block of the body before it, as the loader encrypts a whole build with one chain.
class TBodyCipher {
public:
    TBodyCipher(std::vector<std::uint8_t> key, const std::array<std::uint8_t, 16>& initialVector);

    // Decrypts a copy of body (a whole number of 16-byte blocks) from the running chain or,
    // with fromStart, from the initial vector; does not move the chain.
    std::vector<std::uint8_t> Decrypt(const std::vector<std::uint8_t>& body, bool fromStart) const;

    // Moves the chain past body (as received): its last cipher block chains the next body.
    void Advance(const std::vector<std::uint8_t>& body);

    void Restart();

private:
    std::vector<std::uint8_t> FKey;
    std::array<std::uint8_t, 16> FInitialVector;
    std::array<std::uint8_t, 16> FChain;
};

} // namespace devsim
