// The packet frame and its CRC: layouts, padding, encryption over one chain, CRC after
// encryption.

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "loader-a/core/LoaderACore.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"

using namespace coretest;

namespace {

class PacketTest : public ::testing::Test {
protected:
    PacketTest() : core(aes)
    {
        const uint8_t signature[4] = {0xA1, 0xB2, 0xC3, 0xD4};
        std::copy(signature, signature + 4, core.Config.FSignature);
        rtl::ResetRandom();
    }

    void KeyFromFile()
    {
        core.ReadConfiguration(dir.Write("key.cfg",
                                         "PAGE_SIZE=128\nMEM_SIZE=1\nKEY1=" + std::string(36, '7') +
                                             "\nINITIAL_VECTOR=" + std::string(32, 'C') + "\nSIGNATURE=A1B2C3D4\n"));
    }

    TempDir dir;
    TRijndael aes;
    TLoaderACore core;
    TMemoryStream stream;
};

} // namespace

TEST_F(PacketTest, PlainLayoutsOfThePartsTable)
{
    struct Case {
        int command;
        size_t dataLength;
        size_t packetSize;
        size_t zeroAt;
        size_t paddingEnd; // padding is [zeroAt + 1, paddingEnd)
    };
    const Case cases[] = {
        {4, 100, 20, 11, 18}, {3, 6, 20, 17, 18}, {3, 7, 36, 18, 34},
        {3, 22, 36, 33, 34},  {2, 1, 20, 11, 18}, {7, 0, 20, 11, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.command << " with " << c.dataLength << " bytes");
        Tarb data(c.dataLength);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(0x40 + i);
        rtl::ResetRandom();
        TMemoryStream out;
        core.BuildPacket(c.command, 0x8123, data, out);
        const Bytes& p = out.Bytes();
        ASSERT_EQ(p.size(), c.packetSize);
        EXPECT_EQ(p, core.FPacket);
        EXPECT_EQ(p[0] << 8 | p[1], static_cast<int>(c.packetSize - 2));
        EXPECT_EQ(Bytes(p.begin() + 2, p.begin() + 6), Hex("A1B2C3D4"));
        EXPECT_EQ(p[6], c.command);
        EXPECT_EQ(p[7] << 8 | p[8], 0x8123);
        EXPECT_EQ(p[9] << 8 | p[10], static_cast<int>(c.dataLength));
        if (c.command == 3) {
            EXPECT_EQ(Bytes(p.begin() + 11, p.begin() + 11 + static_cast<std::ptrdiff_t>(c.dataLength)), data);
        }
        EXPECT_EQ(p[c.zeroAt], 0);
        // The padding is the generator's sequence from its start state.
        rtl::ResetRandom();
        for (size_t i = c.zeroAt + 1; i < c.paddingEnd; ++i)
            EXPECT_EQ(p[i], rtl::Random(256)) << "padding at " << i;
        EXPECT_EQ(c.paddingEnd, c.packetSize - 2);
        const uint16_t crc = Crc16Bitwise(p.data() + 2, c.packetSize - 4);
        EXPECT_EQ(p[c.packetSize - 2] << 8 | p[c.packetSize - 1], crc);
    }
}

TEST_F(PacketTest, AddressAndLengthCarryTheirLow16Bits)
{
    // Both packets go to one stream, as each build appends to it.
    core.BuildPacket(cmdEndOfImage, 0x10000, Tarb{}, stream);
    core.BuildPacket(cmdEndOfImage, 0x12345, Tarb(3), stream);
    const std::vector<RawPacket> packets = SplitStream(stream.Bytes());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(ReadRecord(packets[0].body).address, 0x0000);
    EXPECT_EQ(ReadRecord(packets[1].body).address, 0x2345);
    EXPECT_EQ(ReadRecord(packets[1].body).length, 3);
}

TEST_F(PacketTest, WriteCommandWithoutDataIsARangeErrorAndWritesNothing)
{
    EXPECT_THROW(core.BuildPacket(cmdWriteData, 0x8000, Tarb{}, stream), ERangeError);
    // The refusal has to come before the first byte is written, or the stream would end in a
    // broken packet.
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(PacketTest, EncryptedBodiesFormOneChainAndTheCrcCoversTheCipherText)
{
    KeyFromFile();
    const Tarb six{1, 2, 3, 4, 5, 6};
    core.BuildPacket(cmdWriteData, 0x8000, six, stream);
    core.BuildPacket(cmdWriteData, 0x8000, six, stream);
    core.BuildPacket(cmdFinish, 0x8000, six, stream);
    const std::vector<RawPacket> packets = SplitStream(stream.Bytes());
    ASSERT_EQ(packets.size(), 3u);
    for (const RawPacket& p : packets)
        EXPECT_TRUE(p.crcOk);
    // Identical plain bodies (no padding), different cipher bodies: the chain ran on.
    EXPECT_NE(packets[0].body, packets[1].body);

    const Bytes key = PackedKeyReference(Hex(std::string(36, '7')));
    const std::vector<Bytes> plain =
        DecryptBodies(packets, Bytes(key.begin(), key.begin() + 16), Hex(std::string(32, 'C')));
    for (int i = 0; i < 2; ++i) {
        const Record r = ReadRecord(plain[static_cast<size_t>(i)]);
        EXPECT_EQ(r.signature, Hex("A1B2C3D4"));
        EXPECT_EQ(r.command, 3);
        EXPECT_EQ(r.address, 0x8000);
        EXPECT_EQ(r.payload, Bytes(six.begin(), six.end()));
        EXPECT_TRUE(r.zeroAfterPayload);
    }
    EXPECT_EQ(ReadRecord(plain[2]).command, 7);
    EXPECT_EQ(ReadRecord(plain[2]).length, 6);

    // A new read keys the cipher again: the chain restarts from the initial vector.
    KeyFromFile();
    TMemoryStream again;
    core.BuildPacket(cmdWriteData, 0x8000, six, again);
    EXPECT_EQ(SplitStream(again.Bytes())[0].body, packets[0].body);
}

TEST_F(PacketTest, UncryptedOrKeylessPacketsStayPlain)
{
    KeyFromFile();
    // Set after the key has been read, so the flag alone must keep the packet plain. ReadRecord
    // could not find the signature in an encrypted body.
    core.FUncrypted = true;
    core.BuildPacket(cmdProgram, 0x8000, Tarb(5), stream);
    EXPECT_EQ(ReadRecord(SplitStream(stream.Bytes())[0].body).signature, Hex("A1B2C3D4"));
    EXPECT_EQ(ReadRecord(SplitStream(stream.Bytes())[0].body).command, 4);
}
