// OstremB's own window: its packet buffer, the closing packets of a stream without an image,
// the failures of its image reader and count field, and the file names its settings file
// keeps. What both windows do alike is in tests/loader-common/window.

#include <QCheckBox>
#include <QFile>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "WindowFixture.h"

using namespace windowtest;

// ---------------------------------------------------------------------------------------
// The packet buffer

TEST_F(WindowTest, PreparePacketBufferHoldsAFullPageInWholeBlocks)
{
    auto window = NewWindow();
    const struct {
        int32_t pageSize, packetSize, length;
    } cases[] = {
        {0, 16, 20}, {5, 16, 20}, {6, 32, 36}, {128, 144, 148}, {256, 272, 276}, {512, 528, 532}, {-11, 0, 4},
    };
    for (const auto& c : cases) {
        window->PreparePacketBuffer(c.pageSize);
        EXPECT_EQ(window->Core().FPacketSize, c.packetSize) << c.pageSize;
        EXPECT_EQ(window->Core().FPacket.size(), size_t(c.length)) << c.pageSize;
    }

    const struct {
        int32_t pageSize;
        const char* text;
    } errors[] = {
        {INT_MAX, "Integer overflow"},
        {INT_MAX - 25, "Integer overflow"},
        {-100, "Range check error"},
        {INT_MIN, "Range check error"},
    };
    for (const auto& e : errors) {
        try {
            window->PreparePacketBuffer(e.pageSize);
            ADD_FAILURE() << e.pageSize << " raised nothing";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), e.text) << e.pageSize;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Generating a stream

TEST_F(GenerateTest, WithoutAnImageTheStreamHoldsTheClosingPacketsAlone)
{
    window->fedProgramm->SetText(QString());
    window->cbUncrypted->setChecked(true);
    // Count 13, signature, the record, the zero byte, the CRC.
    const auto record = [](const QByteArray& packet) { return packet.mid(6, 6).toHex().toStdString(); };
    Generate();
    const QByteArray alone = ReadFile(Path("out.bin"));
    ASSERT_EQ(alone.size(), 15);
    EXPECT_EQ(record(alone), "070000000000");

    window->cbLBLEN->setChecked(true);
    Generate();
    const QByteArray both = ReadFile(Path("out.bin"));
    ASSERT_EQ(both.size(), 30);
    EXPECT_EQ(record(both.left(15)), "06ff00000000");
    EXPECT_EQ(both.mid(15), alone);
    EXPECT_EQ(dialogs.Messages, Messages{});
}

// OstremB's reader checks each record's checksum and type, and its command record counts in
// 16 bits.
TEST_F(GenerateTest, RecordAndCountFieldFailuresShowTheirTextAndLeaveTheOutputFileAsItWas)
{
    const QByteArray data = Text(coretest::IntelRecords(0x100, coretest::Pattern(32)) + coretest::IntelEnd);
    const std::string image = Path("case.hex").toStdString();
    QByteArray badSum = data;
    badSum[badSum.indexOf('\n') - 1] = badSum[badSum.indexOf('\n') - 1] == '0' ? '1' : '0';
    const TFailedBuild cases[] = {
        {"record checksum",
         KeyedConfig,
         badSum,
         {{Kind::Error,
           "Wrong checksum! Line 1 of the image file \"" + image + "\": the bytes add up to 0xF9, not 0",
           {}}}},
        {"record type",
         KeyedConfig,
         Text(coretest::IntelLine(6, 0, {1, 2}) + "\n"),
         {{Kind::Error,
           "Wrong dtype! Line 1 of the image file \"" + image +
               "\": type 06 is not an Intel HEX record type (00 to 05)",
           {}}}},
        {"page size past the count field",
         "PAGE_SIZE=70000\nMEM_SIZE=1\nSIGNATURE=01020304\n",
         data,
         {{Kind::Error, "PAGE_SIZE 70000 does not fit the 16-bit count field of a command (at most 65535)", {}}}},
    };
    for (const TFailedBuild& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectTheBuildToFail(*window, c);
    }
}

// ---------------------------------------------------------------------------------------
// Names in the settings file

TEST_F(GenerateTest, NamesInTheSettingsFileReachTheSystemAsTheirBytes)
{
    // A folder whose name is no UTF-8, as a settings file from another system may name it.
    const std::string folder = QFile::encodeName(Path("caf")).toStdString() + "\xE9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const struct TRemove {
        std::string path;
        ~TRemove() { std::filesystem::remove_all(path); }
    } removeFolder{folder};
    const auto copy = [](const QString& from, const std::string& to) {
        std::ofstream(to, std::ios::binary) << ReadFile(from).toStdString();
    };
    copy(Path("device.cfg"), folder + "/device.cfg");
    copy(Path("image.hex"), folder + "/\xE9t\xE9.hex");
    const std::string output = folder + "/out \xFF.bin";
    const std::string settings = "[TfrmMain]\nfedConfiguration.Text=" + folder +
        "/device.cfg\nfedProgramm.Text=" + folder + "/\xE9t\xE9.hex\nfedOutput.Text=" + output + "\n";
    window->close();
    WriteFile(SettingsFile(), settings);
    window = ShownWindow();

    Generate();
    EXPECT_EQ(dialogs.Messages, Messages{});
    std::ifstream written(output, std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(QByteArray::fromStdString(stream), AsBytes(ExpectedStream()));
    // Closing writes the names back as they were.
    window->close();
    EXPECT_TRUE(ReadFile(SettingsFile()).startsWith(QByteArray::fromStdString(settings)));
}
