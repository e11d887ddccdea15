#pragma once
// Shared by the core tests: temporary files, a message recorder, a packet reader that checks
// the frame and CRC on its own, and an OpenSSL decryption of a stream over one CBC chain.

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HexBytes.h"
#include "rtl/Dialogs.h"

namespace coretest {

using testsupport::Bytes;
using testsupport::Hex;

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/ostrem-core-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = made;
    }
    ~TempDir() { std::system(("rm -rf '" + FPath + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string file = FPath + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file;
    }
    std::string Path(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// Records the boxes shown while it lives.
class MessageRecorder {
public:
    MessageRecorder()
    {
        FPrevious = rtl::SetMessageHandler(
            [this](rtl::MessageKind kind, const std::string& text) { shown.emplace_back(kind, text); });
    }
    ~MessageRecorder() { rtl::SetMessageHandler(FPrevious); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::pair<rtl::MessageKind, std::string>> shown;

private:
    rtl::MessageHandler FPrevious;
};

inline uint16_t Crc16Bitwise(const uint8_t* data, size_t size)
{
    unsigned crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<unsigned>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) : (crc << 1);
        crc &= 0xFFFFu;
    }
    return static_cast<uint16_t>(crc);
}

// One packet of a stream as sent: the body still encrypted when it was.
struct RawPacket {
    Bytes body;
    bool crcOk = false;
};

// Splits a stream at its count fields; fails the test when a packet runs past the end.
inline std::vector<RawPacket> SplitStream(const Bytes& stream)
{
    std::vector<RawPacket> packets;
    size_t pos = 0;
    while (pos < stream.size()) {
        if (stream.size() - pos < 2) {
            ADD_FAILURE() << "stream ends inside a count field at " << pos;
            break;
        }
        const size_t count = static_cast<size_t>(stream[pos] << 8 | stream[pos + 1]);
        if (count < 2 || stream.size() - pos - 2 < count) {
            ADD_FAILURE() << "packet at " << pos << " with count " << count << " runs past the stream";
            break;
        }
        RawPacket packet;
        packet.body.assign(stream.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                           stream.begin() + static_cast<std::ptrdiff_t>(pos + count));
        const size_t crcAt = pos + count;
        const uint16_t sent = static_cast<uint16_t>(stream[crcAt] << 8 | stream[crcAt + 1]);
        packet.crcOk = sent == Crc16Bitwise(packet.body.data(), packet.body.size());
        packets.push_back(std::move(packet));
        pos += 2 + count;
    }
    return packets;
}

// The command record of a plain body.
struct Record {
    Bytes signature;
    int command = 0;
    int address = 0;
    int length = 0;
    Bytes payload; // command 3 only
    bool zeroAfterPayload = false;
};

inline Record ReadRecord(const Bytes& body)
{
    Record r;
    r.signature.assign(body.begin(), body.begin() + 4);
    r.command = body[4];
    r.address = body[5] << 8 | body[6];
    r.length = body[7] << 8 | body[8];
    const size_t n = r.command == 3 ? static_cast<size_t>(r.length) : 0;
    if (9 + n < body.size()) {
        r.payload.assign(body.begin() + 9, body.begin() + static_cast<std::ptrdiff_t>(9 + n));
        r.zeroAfterPayload = body[9 + n] == 0;
    }
    return r;
}

// Decrypts the bodies in stream order over one AES-CBC chain from iv.
inline std::vector<Bytes> DecryptBodies(const std::vector<RawPacket>& packets, const Bytes& key, const Bytes& iv)
{
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc()
        : key.size() == 24                      ? EVP_aes_192_cbc()
                                                : EVP_aes_256_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::vector<Bytes> plain;
    for (const RawPacket& p : packets) {
        Bytes out(p.body.size() + 16);
        int len = 0;
        EVP_DecryptUpdate(ctx.get(), out.data(), &len, p.body.data(), static_cast<int>(p.body.size()));
        out.resize(static_cast<size_t>(len));
        plain.push_back(std::move(out));
    }
    return plain;
}

// Key packing written from its other description: output byte m is the first eight bits of
// the m-th nine-bit group of the input.
inline Bytes PackedKeyReference(const Bytes& input)
{
    std::string bits;
    for (uint8_t b : input)
        for (int k = 7; k >= 0; --k)
            bits += ((b >> k) & 1) ? '1' : '0';
    Bytes out;
    for (size_t group = 0; 9 * group + 8 <= bits.size(); ++group)
        out.push_back(static_cast<uint8_t>(std::stoul(bits.substr(9 * group, 8), nullptr, 2)));
    return out;
}

} // namespace coretest
