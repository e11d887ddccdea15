// Drives ostrem-devsim over its pseudo-terminal with packets built here, independently of the
// loader's code.

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rtl/SysUtils.h"
#include "tools/devsim/SimulatorProcess.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using devsim::TSimulatorProcess;
using namespace std::chrono_literals;

// CRC-16, poly 0x1021, init 0xFFFF, no reflection, no xorout.
std::uint16_t Crc(const Bytes& data)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : data) {
        // The byte enters at the high end, so the eight shifts take its bits from the top one
        // down.
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

const std::array<std::uint8_t, 4> Signature = {0xA5, 0x01, 0x5A, 0xC3};

// OstremA's body in the clear: signature, command, address, length, data (command 3), zero, padding.
Bytes Body(int command, std::uint16_t address, const Bytes& data)
{
    Bytes body(Signature.begin(), Signature.end());
    // The length follows data for every command, although only command 3 carries the bytes:
    // Packet(4, 0x8100, a) states length 2 and holds no data.
    const auto length = static_cast<std::uint16_t>(data.size());
    body.insert(body.end(),
                {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(address >> 8),
                 static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length)});
    if (command == 3)
        body.insert(body.end(), data.begin(), data.end());
    body.push_back(0);
    // The fill is nonzero and differs by position, so it cannot pass for the zero that closes the
    // record. A command 4 body has 4 + 5 + 1 = 10 bytes and gets 0x46 to 0x4B; a command 3 body
    // with six data bytes has 16 already and gets none.
    while (body.size() % 16 != 0)
        body.push_back(static_cast<std::uint8_t>(0x3C + body.size()));
    return body;
}

Bytes Frame(const Bytes& body)
{
    // The count covers the body and the two CRC bytes but not itself: a 16-byte body gives 00 12
    // and a packet of 20 bytes. The CRC is taken over the body as it is sent, so for an encrypted
    // stream it covers the ciphertext.
    const auto count = static_cast<std::uint16_t>(body.size() + 2);
    const std::uint16_t crc = Crc(body);
    Bytes packet{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    packet.insert(packet.end(), body.begin(), body.end());
    packet.insert(packet.end(), {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
    return packet;
}

Bytes Packet(int command, std::uint16_t address, const Bytes& data) { return Frame(Body(command, address, data)); }

// The loader's side of the terminal.
class TPtyPeer {
public:
    explicit TPtyPeer(const std::string& path) : FFd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (FFd < 0)
            return;
        // Raw mode keeps the terminal from echoing the simulator's answers, holding them back
        // until a line end or translating bytes such as 0x0D.
        termios settings{};
        tcgetattr(FFd, &settings);
        cfmakeraw(&settings);
        tcsetattr(FFd, TCSANOW, &settings);
    }
    ~TPtyPeer() { Close(); }

    bool IsOpen() const { return FFd >= 0; }
    void Close()
    {
        if (FFd >= 0)
            close(FFd);
        // The destructor calls Close() again after a test has closed its end, so the descriptor
        // must be marked as gone.
        FFd = -1;
    }

    void Send(const Bytes& bytes)
    {
        // A short write counts as a failure too. The ASSERT leaves only Send(), so Exchange()
        // still goes on to wait for an answer.
        ASSERT_EQ(write(FFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What one read() brings within the time-out; empty when nothing comes.
    Bytes ReadOnce(std::chrono::milliseconds timeout = 3000ms)
    {
        pollfd waiter{FFd, POLLIN, 0};
        if (poll(&waiter, 1, static_cast<int>(timeout.count())) <= 0)
            return {};
        std::uint8_t chunk[64];
        // A hang-up wakes poll() as well; read() then brings no bytes, and the result is empty as
        // after a time-out.
        const ssize_t got = read(FFd, chunk, sizeof chunk);
        return got > 0 ? Bytes(chunk, chunk + got) : Bytes{};
    }

    bool HungUp() const
    {
        // A time-out of 0 looks at the present state only, so the caller must first wait for the
        // far end to go. poll() reports POLLHUP without being asked for it.
        pollfd waiter{FFd, POLLIN, 0};
        return poll(&waiter, 1, 0) == 1 && (waiter.revents & POLLHUP) != 0;
    }

    // Without an answer this returns empty after the default 3 s, so the comparison in the test
    // fails instead of hanging.
    Bytes Exchange(const Bytes& packet)
    {
        Send(packet);
        return ReadOnce();
    }

private:
    int FFd;
};

class DevsimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the name it made into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/devsim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
    }
    void TearDown() override
    {
        // rmdir() removes an empty directory only: a test that leaves another file in FDir needs
        // its name in this list.
        for (const char* name : {"/config.txt", "/flash.bin"})
            unlink((FDir + name).c_str());
        rmdir(FDir.c_str());
    }

    std::string WriteConfig(const std::string& text)
    {
        const std::string path = FDir + "/config.txt";
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a simulator is given the path.
        std::ofstream(path) << text;
        return path;
    }
    std::string FlashPath() const { return FDir + "/flash.bin"; }

    // It has no key lines, and the tests that use it send their bodies in the clear.
    static std::string PlainConfig() { return "PAGE_SIZE=64\nMEM_SIZE=65536\nSIGNATURE=A5015AC3\n"; }

    std::string FDir;
};

// The 64 KiB that format A's addresses reach; the tests copy in what they expect to be programmed
// and compare the whole flash, so a stray byte shows as well.
Bytes ErasedFlash() { return Bytes(0x10000, 0xFF); }

TEST(DevsimCrc, FixtureCrcHasTheCatalogueCheckValue)
{
    const std::string digits = "123456789";
    // The packet tests rest on Crc(), so it is held against the published check value for these
    // nine digits.
    EXPECT_EQ(Crc(Bytes(digits.begin(), digits.end())), 0x29B1);
}

TEST_F(DevsimTest, PagesAreProgrammedWholeAndPreparedPagesKeepTheirBytes)
{
    TSimulatorProcess sim({"--config", WriteConfig(PlainConfig()), "--flash-out", FlashPath()});
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());

    // 64-byte pages.
    const Bytes a = {0xA1, 0xA2}, b = {0xB1}, c = {0xC1, 0xC2}, d = {0xD1}, e = {0xE1, 0xE2};
    // Five bytes from 0xFFFB end exactly at 0xFFFF. The values include 0x00 and 0x80, which a
    // text-minded line or a signed byte would spoil.
    const Bytes high = {0x00, 0x7F, 0x80, 0xFE, 0x01};
    // Pages start at multiples of 0x40, so 0x8100 and 0x8110 share a page, and so do 0x8180 and
    // 0x8190. Only the first pair has a command 2 between its two program commands, which is why a
    // survives the programming of b while d does not survive that of e.
    const std::vector<Bytes> stream = {
        Packet(3, 0x8100, a),    Packet(4, 0x8100, a),    Packet(2, 0x8100, b),
        Packet(3, 0x8110, b),    Packet(4, 0x8110, b), // prepared: a stays
        Packet(3, 0x8140, c),    Packet(4, 0x8140, c), // the next page
        Packet(3, 0x8180, d),    Packet(4, 0x8180, d),    Packet(3, 0x8190, e),
        Packet(4, 0x8190, e),                             // not prepared: the page is erased, d is lost
        Packet(3, 0xFFFB, high), Packet(4, 0xFFFB, high), // up to the last byte of the flash
        Packet(5, 0xFFFB, high), Packet(7, 0xFFFB, high),
    };
    for (const Bytes& packet : stream)
        ASSERT_EQ(peer.Exchange(packet), Bytes{0x06});

    // There is no copy for d: its byte at 0x8180 must read as erased again.
    Bytes expected = ErasedFlash();
    std::copy(a.begin(), a.end(), expected.begin() + 0x8100);
    std::copy(b.begin(), b.end(), expected.begin() + 0x8110);
    std::copy(c.begin(), c.end(), expected.begin() + 0x8140);
    std::copy(e.begin(), e.end(), expected.begin() + 0x8190);
    std::copy(high.begin(), high.end(), expected.begin() + 0xFFFB);
    EXPECT_EQ(TSimulatorProcess::ReadFlash(FlashPath()), expected);
}

// The AES key the loader ends up with: KEY1 gives bytes 0-15, KEY2 bytes 16-23.
const Bytes AesKey = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB, 0xF7, 0x15, 0x88,
                      0x09, 0xCF, 0x4F, 0x3C, 0x8E, 0x73, 0xB0, 0xF7, 0xDA, 0x0E, 0x64, 0x52};
// The same bytes stand as INITIAL_VECTOR in the encrypted tests' configurations; the two must
// change together.
const Bytes InitialVector = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Inverse of the key packing: a ninth bit (set, so that keeping it would show) after every byte.
std::string UnpackedHex(const Bytes& key)
{
    // Key bytes 2B 7E are 00101011 01111110. With a 1 after each they become 00101011 1 01111110
    // 1, so the text starts with 2B and then 10111111, which is BF.
    std::vector<bool> bits;
    for (std::uint8_t byte : key) {
        for (int i = 7; i >= 0; --i)
            bits.push_back((byte >> i & 1) != 0);
        bits.push_back(true);
    }
    std::string hex;
    char pair[4];
    // This needs a key length that is a multiple of 8, or bits[i + j] would run past the end: 16
    // key bytes give 144 bits and 18 bytes of text, 8 key bytes give 72 bits and 9.
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        int value = 0;
        for (std::size_t j = 0; j < 8; ++j)
            value = value << 1 | bits[i + j];
        std::snprintf(pair, sizeof pair, "%02x ", value); // blanks between bytes are removed on reading
        hex += pair;
    }
    return hex;
}

// One object stands for one chain that starts at InitialVector. A test continues a stream by
// reusing the object and starts again at the vector by making a new one.
class TCbcEncryptor {
public:
    TCbcEncryptor() : FCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free)
    {
        EVP_EncryptInit_ex(FCtx.get(), EVP_aes_192_cbc(), nullptr, AesKey.data(), InitialVector.data());
        // Without padding, whole blocks come out as long as they went in. A body must therefore be
        // a multiple of 16 bytes, or its last part would stay in the context and out would end in
        // zeros.
        EVP_CIPHER_CTX_set_padding(FCtx.get(), 0);
    }
    // Continues one chain across calls, as the loader does across the packets of a build.
    Bytes Encrypt(const Bytes& body)
    {
        Bytes out(body.size());
        int written = 0;
        EVP_EncryptUpdate(FCtx.get(), out.data(), &written, body.data(), static_cast<int>(body.size()));
        return out;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> FCtx;
};

TEST_F(DevsimTest, EncryptedStreamIsDecryptedOverOneRunningChain)
{
    const Bytes key1(AesKey.begin(), AesKey.begin() + 16);
    const Bytes key2(AesKey.begin() + 16, AesKey.end());
    // The spelling varies on purpose in case, blanks and number notation: $10000 is the 65536 of
    // PlainConfig(). SIGNATURE comes twice, and the packets below carry the first value, so the
    // test expects the first to count. The frames still hold a CRC although CRC_ENABLE says NO.
    const std::string config = "page_size = 128\n"
                               "Mem_Size=$10000\n"
                               "key1 = " +
        UnpackedHex(key1) +
        "\n"
        "KEY2=" +
        UnpackedHex(key2) +
        "\n"
        "INITIAL_VECTOR=000102030405060708090a0b0c0d0e0f\n"
        "SIGNATURE = A5 01 5A C3\n"
        "Signature=00000000\n"
        "CRC_ENABLE=NO\n";
    TSimulatorProcess sim({"--config", WriteConfig(config), "--flash-out", FlashPath(), "--ack", "5A"});
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());

    const Bytes data = {1, 2, 3, 4, 5, 6}; // no padding: both write packets are equal in the clear
    // At 0x4080 these 200 bytes run to 0x4147 and so cover two 128-byte pages with one write and
    // one program command.
    const Bytes big(200, 0xC7);
    const std::vector<Bytes> bodies = {Body(3, 0x4000, data), Body(3, 0x4000, data), Body(4, 0x4000, data),
                                       Body(3, 0x4080, big),  Body(4, 0x4080, big),  Body(7, 0x4080, big)};
    // One object serves the whole stream, so the two equal write bodies differ once encrypted. A
    // receiver that went back to the vector for each packet would fail on the second.
    TCbcEncryptor cipher;
    for (const Bytes& body : bodies)
        ASSERT_EQ(peer.Exchange(Frame(cipher.Encrypt(body))), Bytes{0x5A});

    Bytes expected = ErasedFlash();
    std::copy(data.begin(), data.end(), expected.begin() + 0x4000);
    std::copy(big.begin(), big.end(), expected.begin() + 0x4080);
    EXPECT_EQ(TSimulatorProcess::ReadFlash(FlashPath()), expected);

    // A finished stream ends the chain: the next load's first packet starts at the vector again.
    TCbcEncryptor nextLoad;
    EXPECT_EQ(peer.Exchange(Frame(nextLoad.Encrypt(bodies[0]))), Bytes{0x5A});
    // Restarting in the middle of a stream is a fault of the sender.
    TCbcEncryptor restarted;
    // The simulator's chain now stands behind bodies[0], while this packet was encrypted from the
    // vector. CBC then garbles the first block, where the signature lies. The CRC covers the
    // ciphertext and is right, so the answer is 0x33 and not 0x22.
    EXPECT_EQ(peer.Exchange(Frame(restarted.Encrypt(bodies[1]))), Bytes{0x33});
}

TEST_F(DevsimTest, FaultyPacketsGetTheirErrorCodes)
{
    Bytes badCrc = Packet(4, 0x1000, {1});
    // Changed after framing, so only the CRC is wrong. The bodies below are changed before
    // Frame(), which gives them a matching CRC and lets a later check refuse them.
    badCrc.back() ^= 0x01;
    Bytes badSignature = Body(4, 0x1000, {1});
    badSignature[3] ^= 0x80;
    Bytes noZero = Body(4, 0x1000, {1});
    // Index 9 follows the nine header bytes; for a command without data it holds the closing zero.
    noZero[9] = 0x01;
    Bytes unknownCommand = Body(6, 0x1000, {1});
    // Six data bytes fill the body to exactly 16 with no padding, so a length of 7 puts the
    // closing zero at index 9 + 7 = 16, outside the body.
    Bytes overlongRecord = Body(3, 0x1000, Bytes(6, 0x42));
    overlongRecord[8] = 7; // claims one data byte more than the body has room for before the zero
    // The range cases both end one past the limit: 0xFFFE + 3 and 0xFFF0 + 17 are 0x10001, where
    // 0x10000 would still fit. In the case without room for a CRC, the count of 1 covers only the
    // byte AA.
    const struct {
        const char* what;
        Bytes packet;
        std::uint8_t answer;
    } cases[] = {
        {"CRC off by one bit", badCrc, 0x22},
        {"signature", Frame(badSignature), 0x33},
        {"nonzero after the record", Frame(noZero), 0x33},
        {"unknown command 6", Frame(unknownCommand), 0x33},
        {"record longer than the body", Frame(overlongRecord), 0x33},
        {"write past 0xFFFF", Packet(3, 0xFFFE, {1, 2, 3}), 0x55},
        {"program past 0xFFFF", Packet(4, 0xFFF0, Bytes(17, 0)), 0x55},
        {"no room for a CRC", Bytes{0x00, 0x01, 0xAA}, 0x33},
        {"sound packet after all that", Packet(5, 0x1000, {1}), 0x06},
    };
    // One simulator takes the cases in turn, so each right answer also shows that the faulty
    // packet before it did not put the framing out of step.
    TSimulatorProcess sim({"--config", WriteConfig(PlainConfig())});
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());
    for (const auto& c : cases)
        EXPECT_EQ(peer.Exchange(c.packet), Bytes{c.answer}) << c.what;
}

TEST_F(DevsimTest, ForcedErrorIsNotAppliedAndSilentPacketIs)
{
    // Packets count from 1: the third is the program command for 0x100 and the fifth the one for
    // 0x200.
    TSimulatorProcess sim({"--config", WriteConfig(PlainConfig()), "--flash-out", FlashPath(), "--error-at", "3",
                           "--error-code", "44", "--silent-at", "5"});
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());
    const Bytes rejected = {0x01}, unanswered = {0x02};
    EXPECT_EQ(peer.Exchange(Packet(3, 0x100, rejected)), Bytes{0x06});
    EXPECT_EQ(peer.Exchange(Packet(3, 0x200, unanswered)), Bytes{0x06});
    EXPECT_EQ(peer.Exchange(Packet(4, 0x100, rejected)), Bytes{0x44});
    EXPECT_EQ(peer.Exchange(Packet(5, 0x100, rejected)), Bytes{0x06});
    peer.Send(Packet(4, 0x200, unanswered));
    // Silence is the expected result and uses up the whole wait, hence the short time-out.
    EXPECT_EQ(peer.ReadOnce(300ms), Bytes{});
    EXPECT_EQ(peer.Exchange(Packet(5, 0x200, unanswered)), Bytes{0x06});

    // No command 7 was sent here, so the simulator is stopped before its flash file is read.
    EXPECT_EQ(sim.Stop(), 0);
    Bytes expected = ErasedFlash();
    // The unanswered command did program its byte, while 0x100 stays 0xFF because the rejected one
    // was not carried out.
    expected[0x200] = 0x02;
    EXPECT_EQ(TSimulatorProcess::ReadFlash(FlashPath()), expected);
}

TEST_F(DevsimTest, AnswerBytesComeInOneRead)
{
    // The list mixes a bare hex byte with one that has the 0x prefix.
    TSimulatorProcess sim({"--answer-bytes", "06,0x33"});
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());
    // Exchange() reads once, so a second byte that came later would be missing. The parentheses
    // keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(peer.Exchange(Packet(5, 0, {})), (Bytes{0x06, 0x33}));
}

TEST_F(DevsimTest, BaudRatePacesTheAnswer)
{
    // 20 bytes in and one out at 1200 baud take at least 21 * 10 / 1200 s = 175 ms.
    TSimulatorProcess sim({"--baud", "1200"});
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());
    // Taken after the terminal is open, so the simulator's start does not count towards the pace.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(peer.Exchange(Packet(5, 0, {})), Bytes{0x06});
    EXPECT_GE(std::chrono::steady_clock::now() - start, 170ms);
}

TEST_F(DevsimTest, RunsUntilTheLoaderClosesItsEnd)
{
    TSimulatorProcess sim({});
    // Time enough for a simulator that would wrongly leave at once to be gone when it is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sim.IsRunning()) << "must wait for the first open";

    TPtyPeer probe(sim.DevicePath());
    probe.Close();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sim.IsRunning()) << "an open and close without bytes is not a load";

    TPtyPeer peer(sim.DevicePath());
    EXPECT_EQ(peer.Exchange(Packet(7, 0, {})), Bytes{0x06});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(sim.IsRunning()) << "must not leave before the loader has closed";
    peer.Close();
    EXPECT_EQ(sim.WaitForExit(3000ms), 0);
}

TEST_F(DevsimTest, VanishingDeviceHangsUpTheTerminal)
{
    TSimulatorProcess sim({"--vanish-at", "2"});
    TPtyPeer peer(sim.DevicePath());
    EXPECT_EQ(peer.Exchange(Packet(5, 0, {})), Bytes{0x06});
    // Sent without waiting for an answer, because the device disappears on this second packet.
    peer.Send(Packet(7, 0, {}));
    // The exit comes first, since HungUp() does not wait.
    EXPECT_EQ(sim.WaitForExit(3000ms), 0);
    EXPECT_TRUE(peer.HungUp());
}

} // namespace

namespace {

// OstremB's body in the clear: signature, command, 24-bit address, count, data (command 3), zero.
Bytes BodyB(int command, std::uint32_t address, std::uint16_t count, const Bytes& data = {})
{
    // The header has 4 + 1 + 3 + 2 = 10 bytes, so the count's low byte is at index 9 and data
    // starts at 10. The caller gives the count, because command 4 names a number of bytes it does
    // not carry. No padding is added here.
    Bytes body(Signature.begin(), Signature.end());
    body.insert(body.end(),
                {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(address >> 16),
                 static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                 static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
    if (command == 3)
        body.insert(body.end(), data.begin(), data.end());
    body.push_back(0);
    return body;
}

Bytes Padded(Bytes body)
{
    // Rounds up to whole blocks: 11 bytes become (11 + 15) / 16 * 16 = 16, and 16 bytes stay 16,
    // so padding twice changes nothing.
    body.resize((body.size() + 15) / 16 * 16, 0);
    return body;
}

Bytes PacketB(int command, std::uint32_t address, std::uint16_t count, const Bytes& data = {})
{
    return Frame(BodyB(command, address, count, data));
}

// The address is an offset into the page buffer; the flash address comes with the program command
// that follows.
Bytes Write(std::uint32_t offset, const Bytes& data)
{
    return PacketB(3, offset, static_cast<std::uint16_t>(data.size()), data);
}

} // namespace

TEST_F(DevsimTest, FormatBProgramsChunksFromItsPageBuffer)
{
    // 64-byte pages on 128 KiB of flash.
    TSimulatorProcess sim(
        TSimulatorProcess::FormatB({"--config", WriteConfig(PlainConfig()), "--flash-out", FlashPath()}, 0x20000));
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());

    const Bytes a = {0xA1, 0xA2, 0xA3}, page(64, 0xB7), top = {0xC1, 0xC2, 0xC3, 0xC4};
    // Each write offset is the flash address within its 64-byte page: 0x10070 lies 0x30 behind
    // 0x10040, and 0x1FFFC lies 0x3C behind 0x1FFC0.
    const std::vector<Bytes> stream = {
        // A partial chunk of the page at 0x10040: prepared, written at offset 0x30, programmed.
        PacketB(2, 0x10040, 64),
        Write(0x30, a),
        PacketB(4, 0x10070, 3),
        // A whole page, no command 2 (erase before programming).
        Write(0, page),
        PacketB(4, 0x10080, 64),
        // The last bytes of the flash.
        Write(0x3C, top),
        PacketB(4, 0x1FFFC, 4),
        PacketB(7, 0, 0),
    };
    for (const Bytes& packet : stream)
        ASSERT_EQ(peer.Exchange(packet), Bytes{0x06});

    Bytes expected(0x20000, 0xFF);
    std::copy(a.begin(), a.end(), expected.begin() + 0x10070);
    std::copy(page.begin(), page.end(), expected.begin() + 0x10080);
    std::copy(top.begin(), top.end(), expected.begin() + 0x1FFFC);
    EXPECT_EQ(TSimulatorProcess::ReadFlash(FlashPath()), expected);
    // The three program commands account for 3 + 64 + 4 = 71 bytes.
    EXPECT_EQ(sim.Summary(), "summary: packets=8 programmed=71 finished=1 read-protection=no");
}

TEST_F(DevsimTest, FormatBEncryptedStreamWithReadProtection)
{
    const Bytes key1(AesKey.begin(), AesKey.begin() + 16);
    const Bytes key2(AesKey.begin() + 16, AesKey.end());
    const std::string config = "PAGE_SIZE=128\nMEM_SIZE=0\nKEY1=" + UnpackedHex(key1) + "\nKEY2=" + UnpackedHex(key2) +
        "\nINITIAL_VECTOR=000102030405060708090a0b0c0d0e0f\nSIGNATURE=A5015AC3\n";
    // The default flash reaches the top of the 24-bit range.
    TSimulatorProcess sim(TSimulatorProcess::FormatB({"--config", WriteConfig(config)}));
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());

    const Bytes data = {1, 2, 3, 4, 5}; // 16 bytes in the clear: no padding
    // The data goes to 0xFFFFF0, which is offset 0x70 of the 128-byte page at 0xFFFF80 prepared
    // first.
    const std::vector<Bytes> bodies = {BodyB(2, 0xFFFF80, 128), BodyB(3, 0x70, 5, data), BodyB(4, 0xFFFFF0, 5),
                                       Padded(BodyB(6, 0xFF0000, 0)), Padded(BodyB(7, 0, 0))};
    TCbcEncryptor cipher;
    for (const Bytes& body : bodies) {
        ASSERT_EQ(peer.Exchange(Frame(cipher.Encrypt(Padded(body)))), Bytes{0x06});
    }
    // With a key, a body that is not a whole number of blocks is malformed.
    EXPECT_EQ(peer.Exchange(PacketB(7, 0, 0)), Bytes{0x33});
    // The refused packet counts as well: five from the loop and this one make six.
    EXPECT_EQ(sim.Summary(), "summary: packets=6 programmed=5 finished=1 read-protection=yes");
}

TEST_F(DevsimTest, FormatBFaultyPacketsGetTheirErrorCodes)
{
    Bytes staleByte = BodyB(4, 0x1000, 1);
    staleByte.push_back(0x5A); // a byte left behind the packet
    Bytes wholeBlockOfPadding = BodyB(4, 0x1000, 1);
    // The added bytes are all zero, so only their number is at fault: the record has 11 bytes and
    // the body 27.
    wholeBlockOfPadding.resize(wholeBlockOfPadding.size() + 16, 0);
    Bytes overlong = BodyB(3, 0, 4, {1, 2, 3, 4});
    overlong[9] = 5; // claims one data byte more than the body holds before its zero
    Bytes badSignature = BodyB(7, 0, 0);
    badSignature[0] ^= 0x01;
    Bytes badCrc = PacketB(7, 0, 0);
    badCrc.back() ^= 0x80;
    // The range cases against 64-byte pages and a flash of 0x20000: 60 + 5 = 65 leaves the buffer,
    // 0x103C + 5 = 0x1041 crosses the page end at 0x1040, and 0x1FFFC + 8 and 0x1FFC0 + 128 end
    // beyond 0x20000.
    const struct {
        const char* what;
        Bytes packet;
        std::uint8_t answer;
    } cases[] = {
        {"CRC", badCrc, 0x22},
        {"signature", Frame(badSignature), 0x33},
        {"stale byte after the record", Frame(staleByte), 0x33},
        {"padding of a whole block", Frame(wholeBlockOfPadding), 0x33},
        {"record longer than the body", Frame(overlong), 0x33},
        {"command 5 is not the device's", PacketB(5, 0, 1, {1}), 0x33},
        {"read protection elsewhere", PacketB(6, 0x1000, 0), 0x33},
        {"write past the page buffer", Write(60, {1, 2, 3, 4, 5}), 0x55},
        {"program across a page end", PacketB(4, 0x103C, 5), 0x55},
        {"program past the flash", PacketB(4, 0x1FFFC, 8), 0x55},
        {"prepare past the flash", PacketB(2, 0x1FFC0, 128), 0x55},
        {"sound packet after all that", PacketB(4, 0x1000, 1), 0x06},
    };
    TSimulatorProcess sim(TSimulatorProcess::FormatB({"--config", WriteConfig(PlainConfig())}, 0x20000));
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());
    for (const auto& c : cases)
        EXPECT_EQ(peer.Exchange(c.packet), Bytes{c.answer}) << c.what;
}

TEST_F(DevsimTest, FormatBForcedErrorIsNotAppliedAndSilentPacketIs)
{
    TSimulatorProcess sim(
        TSimulatorProcess::FormatB({"--config", WriteConfig(PlainConfig()), "--flash-out", FlashPath(), "--error-at",
                                    "2", "--error-code", "44", "--silent-at", "4"},
                                   0x10000));
    TPtyPeer peer(sim.DevicePath());
    ASSERT_TRUE(peer.IsOpen());
    EXPECT_EQ(peer.Exchange(Write(0, {0x01})), Bytes{0x06});
    EXPECT_EQ(peer.Exchange(PacketB(4, 0x100, 1)), Bytes{0x44});
    // Replaces the 0x01 in the page buffer, so the value found at 0x200 tells which write was
    // programmed.
    EXPECT_EQ(peer.Exchange(Write(0, {0x02})), Bytes{0x06});
    peer.Send(PacketB(4, 0x200, 1));
    EXPECT_EQ(peer.ReadOnce(300ms), Bytes{});
    EXPECT_EQ(peer.Exchange(PacketB(7, 0, 0)), Bytes{0x06});

    Bytes expected = ErasedFlash();
    expected[0x200] = 0x02;
    EXPECT_EQ(TSimulatorProcess::ReadFlash(FlashPath()), expected);
    // The rejected and the unanswered packet are both counted, but only the unanswered one adds a
    // programmed byte.
    EXPECT_EQ(sim.Summary(), "summary: packets=5 programmed=1 finished=1 read-protection=no");
}

TEST_F(DevsimTest, FinishCommandPrintsTheSummaryWhileTheLoaderKeepsTheLine)
{
    const Bytes data = {0xD1, 0xD2, 0xD3};
    // Both loads program three bytes, and only the second sends command 6, hence its
    // read-protection=yes. The argument lists need at least two entries, because args[1] labels
    // the failures.
    const struct {
        std::vector<std::string> args;
        std::vector<Bytes> load;
        const char* summary;
    } formats[] = {
        {{"--format", "a"},
         {Packet(3, 0x8000, data), Packet(4, 0x8000, data), Packet(5, 0x8000, data), Packet(7, 0x8000, data)},
         "summary: packets=4 programmed=3 finished=1 read-protection=no"},
        {TSimulatorProcess::FormatB({}, 0x10000),
         {Write(0, data), PacketB(4, 0x8000, 3), PacketB(6, 0xFF0000, 0), PacketB(7, 0, 0)},
         "summary: packets=4 programmed=3 finished=1 read-protection=yes"},
    };
    for (const auto& format : formats) {
        TSimulatorProcess sim(format.args);
        TPtyPeer peer(sim.DevicePath());
        ASSERT_TRUE(peer.IsOpen());
        for (const Bytes& packet : format.load)
            ASSERT_EQ(peer.Exchange(packet), Bytes{0x06}) << format.args[1];
        // The loader keeps its end open after the last answer.
        EXPECT_EQ(sim.NextSummary(10s), format.summary) << format.args[1];
        // Still running, so the summary above came from command 7 and not from the exit.
        EXPECT_TRUE(sim.IsRunning()) << format.args[1];
        peer.Close();
        EXPECT_EQ(sim.Summary(), format.summary) << format.args[1] << ", at exit";
    }
}

TEST(DevsimUsage, BadFormatAndFlashSizesAreRefused)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--format", "c"},
                                                                                      {"--flash-size", "0"},
                                                                                      {"--flash-size", "16777217"},
                                                                                      {"--flash-size", "-1"},
                                                                                      {"--flash-size", "64k"},
                                                                                      {"--flash-size"}}) {
        // The braces matter: with parentheses the statement would declare a variable named args
        // instead of building a simulator from the list.
        EXPECT_THROW(TSimulatorProcess{args}, Exception) << args.back();
    }
    // 0x1000000 is 16777216, one less than the size refused above, so the two together pin the
    // upper limit.
    TSimulatorProcess largest(TSimulatorProcess::FormatB({}, 0x1000000));
    EXPECT_FALSE(largest.DevicePath().empty());
}
