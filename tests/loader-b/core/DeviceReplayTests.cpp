// Streams built by the core, replayed packet by packet into the simulated device's bootloader
// in OstremB's format: every packet is accepted and the flash ends up holding the image.

#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "ImageText.h"
#include "loader-b/core/LoaderBCore.h"
#include "tools/devsim/Bootloader.h"
#include "tools/devsim/FormatB.h"

using namespace coretest;

namespace {

const std::string KeyLines = "KEY1=00112233445566778899AABBCCDDEEFF0102\nKEY2=0F1E2D3C4B5A69788F\n"
                             "INITIAL_VECTOR=3243F6A8885A308D313198A2E0370734\n";

struct Replay {
    devsim::TFlashModel flash{1};
    size_t packets = 0;
    std::vector<std::string> refusals;
};

Replay ReplayInto(const std::string& configText, bool plain, const Bytes& stream, size_t flashSize)
{
    devsim::TBootloader device(devsim::ParseDeviceConfig(configText), plain, std::make_unique<devsim::TFormatB>(),
                               flashSize);
    Replay replay;
    for (size_t pos = 0; pos + 2 <= stream.size();) {
        const size_t count = static_cast<size_t>(stream[pos] << 8 | stream[pos + 1]);
        const Bytes payload(stream.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                            stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), pos + 2 + count)));
        const devsim::TPacketReport report = device.Handle(payload, devsim::TPacketFate::Answered);
        if (report.Error)
            replay.refusals.push_back("packet " + std::to_string(replay.packets + 1) + ": " + report.Problem);
        ++replay.packets;
        pos += 2 + count;
    }
    replay.flash = device.Flash();
    return replay;
}

} // namespace

TEST(DeviceReplay, BuiltStreamsProgramTheImage)
{
    TempDir dir;
    // Out of order, with a gap inside a page and one across pages, on 100-byte pages.
    const Bytes low = Pattern(150, 1), middle = Pattern(40, 2), high = Pattern(70, 3);
    const std::string image =
        IntelRecords(0x1300, high) + IntelRecords(0x0FF0, low) + IntelRecords(0x10A0, middle) + IntelEnd;
    Bytes expected(0x2000, 0xFF);
    std::copy(low.begin(), low.end(), expected.begin() + 0x0FF0);
    std::copy(middle.begin(), middle.end(), expected.begin() + 0x10A0);
    std::copy(high.begin(), high.end(), expected.begin() + 0x1300);

    const struct {
        const char* name;
        std::string keys;
        bool erase;
        bool lblen;
        bool uncrypted;
    } cases[] = {
        {"Plain", "", false, false, false},
        {"PlainErased", "", true, true, false},
        {"Encrypted", KeyLines, false, true, false},
        {"EncryptedErased", KeyLines, true, false, false},
        {"KeyButUncrypted", KeyLines, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = "PAGE_SIZE=100\nMEM_SIZE=8192\n" + c.keys + "SIGNATURE=0BADF00D\n";
        TLoaderBOptions options;
        options.ConfigFile = dir.Write("device.cfg", config);
        options.ImageFile = dir.Write("image.hex", image);
        options.cbErase = c.erase;
        options.cbLBLEN = c.lblen;
        options.cbUncrypted = c.uncrypted;
        TRijndael aes;
        TLoaderBCore core(aes);
        TMemoryStream stream;
        core.BuildProgramStream(options, stream);

        const Replay replay = ReplayInto(config, c.uncrypted, stream.Bytes(), expected.size());
        EXPECT_EQ(replay.refusals, std::vector<std::string>{});
        EXPECT_EQ(replay.flash.Contents(), expected);
        EXPECT_EQ(replay.flash.ReadProtected(), c.lblen);
        // Every address from the lowest to the highest is programmed, the gaps as 0xFF.
        EXPECT_EQ(replay.flash.WrittenCount(), size_t(0x1300 + 70 - 0x0FF0));
    }
}
