// OstremB's packet buffer, command record and packet writer: sizes, layouts, zero padding
// only when encrypting, one CBC chain checked against OpenSSL, and the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "CoreTestSupport.h"
#include "ImageText.h"
#include "StreamReading.h"
#include "loader-b/core/LoaderBCore.h"
#include "loader-common/core/Crc16.h"
#include "rtl/SysUtils.h"

using namespace coretest;
using namespace streamb;

namespace {

const Bytes Signature = Hex("A1B2C3D4");
const Bytes Key = Hex("000102030405060708090A0B0C0D0E0F");
const Bytes Iv = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F");

class PacketTest : public ::testing::Test {
protected:
    PacketTest() : core(aes)
    {
        std::copy(Signature.begin(), Signature.end(), core.Config.FSignature);
        core.PreparePacketBuffer(128);
    }

    void Encrypt()
    {
        aes.InitCipher(Key.data(), 128, Iv.data());
        core.Config.FKeySize = 128;
    }

    Bytes Record(uint8_t command, int32_t address, int32_t count, Bytes data = {})
    {
        core.BuildCommand(command, address, count, data);
        return data;
    }

    Bytes Write(const Bytes& record)
    {
        TMemoryStream stream;
        core.WritePacket(record, stream);
        return stream.Bytes();
    }

    TRijndael aes;
    TLoaderBCore core;
};

std::string Error(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

TEST_F(PacketTest, PacketBufferSizes)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 16},    {5, 16},  {6, 32},  {128, 144}, {256, 272},
                                                 {512, 528}, {-1, 16}, {-26, 0}, {-41, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        core.PreparePacketBuffer(c.first);
        EXPECT_EQ(core.FPacketSize, c.second);
        EXPECT_EQ(core.FPacket.size(), static_cast<size_t>(c.second + 4));
    }

    // The bytes it held survive up to the new length.
    core.PreparePacketBuffer(128);
    core.FPacket[0] = 0x5A;
    core.FPacket[147] = 0xA5;
    core.PreparePacketBuffer(256);
    EXPECT_EQ(core.FPacket[0], 0x5A);
    EXPECT_EQ(core.FPacket[147], 0xA5);

    EXPECT_EQ(Error([&] { core.PreparePacketBuffer(-42); }), "Range check error");
    EXPECT_EQ(Error([&] { core.PreparePacketBuffer(2147483647 - 25); }), "Integer overflow");
}

TEST_F(PacketTest, CommandRecords)
{
    const struct {
        const char* name;
        uint8_t command;
        int32_t address;
        int32_t count;
        Bytes data;
        std::string record;
    } cases[] = {
        {"Finish", 7, 0, 0, {}, "070000000000"},
        {"ReadProtection", 6, 0xFF0000, 0, {}, "06ff00000000"},
        {"PreparePage", 2, 0x180, 128, Hex("0102"), "020001800080"},
        {"WriteData", 3, 0x120, 4, Hex("11223344"), "03000120000411223344"},
        // Only the first count bytes of the array go in.
        {"WriteDataOfALongerArray", 3, 0x70, 2, Hex("AABBCCDD"), "030000700002aabb"},
        {"CommandFiveAndEightCarryPayloads", 5, 1, 1, Hex("EE"), "050000010001ee"},
        {"CommandEight", 8, 2, 2, Hex("1234"), "0800000200021234"},
        {"FieldsCutTo24And16Bits", 4, 0x12345678, 0x12345, {}, "043456782345"},
        {"UnknownCommand", 9, 0x10, 7, Hex("0102"), "090000100007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(Record(c.command, c.address, c.count, c.data)), c.record);
    }

    // Payload commands need Count bytes, at least one; Data stays as it was.
    const struct {
        uint8_t command;
        int32_t count;
        Bytes data;
    } refused[] = {{3, 0, Hex("01")}, {3, 1, {}}, {5, 3, Hex("0102")}, {8, -1, Hex("01")}};
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::Message() << int(c.command) << " count " << c.count);
        Bytes data = c.data;
        EXPECT_EQ(Error([&] { core.BuildCommand(c.command, 0, c.count, data); }), "Range check error");
        EXPECT_EQ(data, c.data);
    }
}

TEST_F(PacketTest, PlainPacketsHaveNoPadding)
{
    const Bytes packet = Write(Record(3, 0x120, 4, Hex("11223344")));
    ASSERT_EQ(packet.size(), 19u);
    EXPECT_EQ(ToHex(Bytes(packet.begin(), packet.end() - 2)), "0011a1b2c3d40300012000041122334400");
    const uint16_t crc = Crc16Bitwise(packet.data() + 2, 15);
    EXPECT_EQ(packet[17], crc >> 8);
    EXPECT_EQ(packet[18], crc & 0xFF);

    // Record length, then the packet's size and count field.
    const struct {
        size_t payload;
        size_t size;
        int count;
    } sizes[] = {{0, 15, 0x0D}, {5, 20, 0x12}, {11, 26, 0x18}, {128, 143, 0x8D}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.payload);
        const Bytes p =
            c.payload == 0 ? Write(Record(7, 0, 0)) : Write(Record(3, 0, int32_t(c.payload), Pattern(c.payload)));
        ASSERT_EQ(p.size(), c.size);
        EXPECT_EQ(p[0] << 8 | p[1], c.count);
        EXPECT_EQ(p[6 + (p.size() - 9)], 0) << "zero byte after the record";
    }

    // A key in the configuration, but a plain stream asked for.
    Encrypt();
    core.FUncrypted = true;
    EXPECT_EQ(Write(Record(7, 0, 0)).size(), 15u);
}

TEST_F(PacketTest, EncryptedPacketsArePaddedWithZerosAndChained)
{
    Encrypt();
    const struct {
        size_t payload;
        size_t size;
        int count;
    } sizes[] = {{0, 20, 0x12}, {4, 20, 0x12}, {5, 20, 0x12}, {6, 36, 0x22}, {11, 36, 0x22}, {128, 148, 0x92}};
    std::vector<RawPacket> sent;
    std::vector<Bytes> records;
    for (const auto& c : sizes) {
        records.push_back(c.payload == 0 ? Record(7, 0, 0) : Record(3, 0x120, int32_t(c.payload), Pattern(c.payload)));
        const Bytes p = Write(records.back());
        SCOPED_TRACE(c.payload);
        ASSERT_EQ(p.size(), c.size);
        EXPECT_EQ(p[0] << 8 | p[1], c.count);
        sent.push_back(SplitStream(p).at(0));
        EXPECT_TRUE(sent.back().crcOk) << "CRC over the cipher bytes";
    }
    // The same record again gives other cipher bytes: it is chained to the packet before.
    records.push_back(records.back());
    sent.push_back(SplitStream(Write(records.back())).at(0));
    EXPECT_NE(sent.back().body, sent[sent.size() - 2].body);

    const std::vector<Bytes> plain = DecryptBodies(sent, Key, Iv);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes expected = Join({Signature, records[i], Bytes{0}});
        expected.resize((expected.size() + 15) / 16 * 16, 0);
        EXPECT_EQ(ToHex(plain[i]), ToHex(expected));
    }
}

TEST_F(PacketTest, WritesAtTheStreamPositionAndNothingOnARefusal)
{
    TMemoryStream stream;
    stream.Write(Hex("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE").data(), 18);
    stream.SetPosition(2);
    core.WritePacket(Record(7, 0, 0), stream);
    EXPECT_EQ(stream.Size(), 18);
    EXPECT_EQ(stream.Position(), 17);
    EXPECT_EQ(stream.Bytes()[17], 0xEE);

    // A full page fits the buffer exactly, encrypted; a byte more does not.
    Encrypt();
    TMemoryStream other;
    core.WritePacket(Record(3, 0, 128, Pattern(128)), other);
    EXPECT_EQ(other.Size(), 148);
    const struct {
        const char* name;
        Bytes record;
        size_t buffer;
    } refused[] = {
        {"EmptyRecord", {}, 148},
        {"LongerThanTheBuffer", Bytes(140, 3), 148},
        {"NoBuffer", Bytes(6, 7), 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        core.FPacket.resize(c.buffer);
        TMemoryStream untouched;
        EXPECT_EQ(Error([&] { core.WritePacket(c.record, untouched); }), "Range check error");
        EXPECT_EQ(untouched.Size(), 0);
    }

    // The count field of the frame has 16 bits.
    core.FUncrypted = true;
    core.PreparePacketBuffer(70000);
    EXPECT_EQ(Error([&] { core.WritePacket(Bytes(65531, 1), other); }),
              "A packet of 65538 bytes after its count does not fit the 16-bit count field (at most 65535)");
    TMemoryStream largest;
    core.WritePacket(Bytes(65528, 1), largest);
    EXPECT_EQ(largest.Size(), 65537);
    EXPECT_EQ(largest.Bytes()[0] << 8 | largest.Bytes()[1], 65535);
}

TEST(Crc16Buffer, GivesWhatTheByteStepGives)
{
    std::mt19937 random(7);
    Bytes data(300);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    // Every length across the eight-byte steps, from every alignment, from two start values.
    for (size_t start : {0u, 1u, 3u, 7u})
        for (size_t length = 0; length + start <= 40; ++length)
            for (uint16_t from : {uint16_t{0xFFFF}, uint16_t{0x1D0F}}) {
                uint16_t bytewise = from;
                for (size_t i = 0; i < length; ++i)
                    bytewise = Crc16Update(data[start + i], bytewise);
                ASSERT_EQ(Crc16Buffer(data.data() + start, length, from), bytewise) << start << "+" << length;
            }
    EXPECT_EQ(Crc16Buffer(data.data(), data.size()), Crc16Bitwise(data.data(), data.size()));
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16Buffer(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x29B1);
}
