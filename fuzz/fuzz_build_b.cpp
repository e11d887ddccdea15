// OstremB's whole build over arbitrary input, and the stream it builds replayed into the
// simulated device.
//
// Input: the first byte holds the check boxes (bit 0 cbErase, bit 1 cbLBLEN, bit 2
// cbUncrypted); the rest is text, the configuration file up to its first empty line and the
// image file after it (no empty line: no image named). A build may fail with any of the run-time's exceptions; one that
// succeeds must give a stream whose every packet the device in OstremB's format accepts, ending with the finishing
// packet, after which the flash holds the image (0xFF where no record gave a byte) and the read protection is set
// exactly when cbLBLEN asked for it. The image to compare with is loaded from the text in a string list; the build
// reads the file a block at a time. Images whose chunks would take long to build are passed over.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "loader-b/core/LoaderBCore.h"
#include "rtl/SysUtils.h"
#include "tools/devsim/Bootloader.h"
#include "tools/devsim/FormatB.h"

namespace {

constexpr int64_t MaxSpan = 1 << 20;
constexpr int64_t MaxChunks = 20000;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A file in memory, named by its /proc path, so that the build reads it as it reads any file.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : FFd(::memfd_create(name, MFD_CLOEXEC))
    {
        Require(FFd >= 0);
        FPath = "/proc/self/fd/" + std::to_string(FFd);
    }
    ~MemoryFile() { ::close(FFd); }

    const std::string& Write(const std::string& text)
    {
        Require(::ftruncate(FFd, 0) == 0);
        Require(::pwrite(FFd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
        return FPath;
    }

private:
    int FFd;
    std::string FPath;
};

// What the device must know of the configuration the build read.
devsim::TDeviceConfig DeviceConfigOf(const TLoaderConfig& config)
{
    devsim::TDeviceConfig device;
    device.PageSize = config.FWorkPageSize > 0 ? config.FWorkPageSize : 128;
    std::copy(config.FSignature, config.FSignature + 4, device.Signature.begin());
    std::copy(config.FInitVector, config.FInitVector + 16, device.InitialVector.begin());
    if (config.FKeySize != 0)
        device.AesKey.assign(config.FKey, config.FKey + config.FKeySize / 8);
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static MemoryFile configFile("config"), imageFile("image");
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find("\n\n");
    const std::string configText = text.substr(0, split);
    const std::string imageText = split == std::string::npos ? std::string() : text.substr(split + 2);

    TLoaderBOptions options;
    options.ConfigFile = configFile.Write(configText);
    if (split != std::string::npos)
        options.ImageFile = imageFile.Write(imageText);
    options.cbErase = (data[0] & 1) != 0;
    options.cbLBLEN = (data[0] & 2) != 0;
    options.cbUncrypted = (data[0] & 4) != 0;

    // The image as the build will see it, and the bounds of the work it takes.
    TRijndael scratchAes;
    TLoaderBCore scratch(scratchAes);
    TStringList lines;
    lines.SetText(imageText);
    TMemoryStream image;
    uint32_t lowest = 0, highest = 0;
    TLoaderConfig config;
    try {
        scratch.LoadHexImage(lines, image, lowest, highest);
    } catch (const Exception&) {
    }
    try {
        ReadConfigurationText(configText, "", config, scratchAes);
    } catch (const Exception&) {
    }
    const bool hasData = lowest <= highest;
    const int64_t span = hasData ? int64_t{highest} - lowest + 1 : 0;
    if (span > MaxSpan || (hasData && config.FPageSize > 0 && span / config.FPageSize > MaxChunks))
        return 0;

    TRijndael aes;
    TLoaderBCore core(aes);
    TMemoryStream stream;
    try {
        core.BuildProgramStream(options, stream);
    } catch (const Exception&) {
        return 0;
    }

    // A device whose flash holds every page the image touches.
    const int64_t pageSize = core.Config.FWorkPageSize > 0 ? core.Config.FWorkPageSize : 128;
    const int64_t flashSize = hasData ? (int64_t{highest} / pageSize + 1) * pageSize : 0x1000;
    if (flashSize > int64_t{devsim::TFlashModel::MaxSize})
        return 0;
    devsim::TBootloader device(DeviceConfigOf(core.Config), options.cbUncrypted, std::make_unique<devsim::TFormatB>(),
                               static_cast<size_t>(flashSize));
    const std::vector<uint8_t>& bytes = stream.Bytes();
    bool finished = false;
    for (size_t pos = 0; pos < bytes.size();) {
        Require(!finished && bytes.size() - pos >= 2);
        const size_t count = static_cast<size_t>(bytes[pos] << 8 | bytes[pos + 1]);
        Require(bytes.size() - pos - 2 >= count);
        const std::vector<uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(pos + 2 + count));
        const devsim::TPacketReport report = device.Handle(payload, devsim::TPacketFate::Answered);
        Require(!report.Error);
        finished = report.Finished;
        pos += 2 + count;
    }
    Require(finished);

    const devsim::TFlashModel& flash = device.Flash();
    Require(flash.ReadProtected() == options.cbLBLEN);
    const std::vector<uint8_t>& contents = flash.Contents();
    const auto erased = [](uint8_t b) { return b == 0xFF; };
    const auto imageBegin = contents.begin() + (hasData ? lowest : 0);
    const auto imageEnd = imageBegin + span;
    Require(std::all_of(contents.begin(), imageBegin, erased));
    Require(std::equal(imageBegin, imageEnd, image.Memory()));
    Require(std::all_of(imageEnd, contents.end(), erased));
    return 0;
}
