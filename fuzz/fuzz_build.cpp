// Whole builds: a configuration and an image from one input, built into OstremA's program
// stream through the core as the window builds it, then replayed into the device simulator's
// bootloader. When the build succeeds, the device must accept every packet and end with the
// image's bytes in its flash; when it fails, it must fail with one of the run-time's
// exceptions. Anything else aborts. Each build follows one of another configuration by the
// same core, as when a user switches devices, and the device knows only this input's.
//
// Input: one byte of options (bit 0: S-records, bit 1: pages erased beforehand, bit 2: a plain
// stream), the configuration text up to the first NUL, then the image text.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader-a/core/LoaderACore.h"
#include "rtl/SysUtils.h"
#include "tools/devsim/Bootloader.h"
#include "tools/devsim/DeviceConfig.h"
#include "tools/devsim/FlashModel.h"

namespace {

void Require(bool condition, const std::string& what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_build: %s\n", what.c_str());
        std::abort();
    }
}

// The build reads files, as the window's does: one folder per process for them, under
// TMPDIR, removed when the process ends normally.
class WorkFolder {
public:
    WorkFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrem-fuzz-build-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr, "cannot make a folder for the build's files");
        FPath = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }

    std::string Write(const std::string& name, std::string_view content) const
    {
        const std::string file = FPath + "/" + name;
        std::FILE* f = std::fopen(file.c_str(), "wb");
        Require(f != nullptr, "cannot write " + file);
        const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
        Require(std::fclose(f) == 0 && written, "cannot write " + file);
        return file;
    }

private:
    std::string FPath;
};

// What the flash must hold: the data records applied in file order, a later one overwriting
// an earlier; -1 where none wrote. Read here on its own from the two formats, not by the
// loader's reader, so that a record the reader skips or misreads shows as a difference.
struct ExpectedFlash {
    std::vector<int> bytes = std::vector<int>(devsim::TFlashModel::DefaultSize, -1);
    // Data outside the 64 KiB, which the build must have refused.
    bool outside = false;
    // A line before the end that is plainly meant as a record (it starts like one, or holds
    // bytes no text has) but does not decode: the build must have refused it.
    bool damaged = false;
    // The image ends as a whole file does (Intel type 01, S9, or S7 or S8 as the last record);
    // a build from one cut off before that must have been refused.
    bool closed = false;

    void Put(uint64_t address, const std::vector<uint8_t>& data)
    {
        for (size_t i = 0; i < data.size(); ++i) {
            if (address + i >= bytes.size())
                outside = true;
            else
                bytes[address + i] = data[i];
        }
    }
};

// All pairs from line[from] on (an odd last character aside); none when one is no hex.
std::optional<std::vector<uint8_t>> Pairs(std::string_view line, size_t from)
{
    std::vector<uint8_t> out;
    for (size_t i = from; i + 1 < line.size(); i += 2) {
        const int high = HexDigit(line[i]), low = HexDigit(line[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return out;
}

unsigned Sum(const std::vector<uint8_t>& bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return sum & 0xFF;
}

ExpectedFlash ReadImage(std::string_view text, bool sRecords)
{
    ExpectedFlash flash;
    uint64_t base = 0;
    bool lastIsStartAddress = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string_view::npos)
            stop = text.size();
        std::string_view line = text.substr(at, stop - at);
        at = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);

        const bool garbage = std::any_of(line.begin(), line.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || static_cast<unsigned char>(c) >= 0x7F;
        });
        if (!sRecords) {
            const auto b = Pairs(line, 1);
            const bool valid = b && b->size() >= 5 && (*b)[0] == b->size() - 5 && Sum(*b) == 0;
            const uint8_t type = valid ? (*b)[3] : 0xFF;
            const bool meant = line.size() >= 9 && (line[0] == ':' || garbage);
            if (type > 5 || ((type == 2 || type == 4) && b->size() < 7)) {
                flash.damaged |= meant || valid;
                continue;
            }
            if (type == 0)
                flash.Put(base + ((*b)[1] << 8 | (*b)[2]), std::vector<uint8_t>(b->begin() + 4, b->end() - 1));
            else if (type == 1) {
                flash.closed = true;
                break;
            } else if (type == 2 || type == 4)
                base = type == 2 ? uint64_t{(*b)[4]} << 12 | uint64_t{(*b)[5]} << 4
                                 : uint64_t{(*b)[4]} << 24 | uint64_t{(*b)[5]} << 16;
            continue;
        }
        const bool meant = line.size() >= 2 && (line[0] | 0x20) == 's' && line[1] >= '0' && line[1] <= '9';
        const auto b = line.size() >= 10 ? Pairs(line, 2) : std::nullopt;
        const int type = meant ? line[1] - '0' : -1;
        const size_t addressSize = static_cast<size_t>(type) + 1;
        if (!meant || !b || (*b)[0] != b->size() - 1 || Sum(*b) != 0xFF || type == 4 ||
            (type >= 1 && type <= 3 && b->size() < addressSize + 2)) {
            flash.damaged |= meant || (line.size() >= 10 && garbage);
            continue;
        }
        if (type == 9) {
            flash.closed = true;
            break;
        }
        lastIsStartAddress = type == 7 || type == 8;
        if (type < 1 || type > 3)
            continue;
        uint64_t address = 0;
        for (size_t k = 1; k <= addressSize; ++k)
            address = address << 8 | (*b)[k];
        flash.Put(address,
                  std::vector<uint8_t>(b->begin() + 1 + static_cast<std::ptrdiff_t>(addressSize), b->end() - 1));
    }
    flash.closed |= sRecords && lastIsStartAddress;
    return flash;
}

// Sends every packet of the stream to the simulated bootloader and checks its flash.
void Replay(const Tarb& stream, const devsim::TDeviceConfig& config, bool plain, bool erase,
            const ExpectedFlash& expected)
{
    devsim::TBootloader device(config, plain, devsim::MakeStreamFormat("a"));
    std::vector<int> commands;
    for (size_t at = 0; at < stream.size();) {
        Require(stream.size() - at >= 2, "the stream ends inside a packet's count");
        const size_t count = static_cast<size_t>(stream[at] << 8 | stream[at + 1]);
        Require(stream.size() - at - 2 >= count, "the stream ends inside a packet");
        const std::vector<uint8_t> payload(stream.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                           stream.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
        at += 2 + count;
        const devsim::TPacketReport report = device.Handle(payload, devsim::TPacketFate::Answered);
        Require(!report.Error, "packet " + std::to_string(commands.size()) + " refused: " + report.Problem);
        commands.push_back(report.Record->Command);
        Require(report.Finished == (at == stream.size()), "the finishing packet is not the last");
    }
    Require(commands.size() >= 4 && commands[commands.size() - 2] == 5 && commands.back() == 7,
            "the stream does not end with commands 5 and 7");

    const devsim::TFlashModel& flash = device.Flash();
    for (uint32_t a = 0; a < devsim::TFlashModel::DefaultSize; ++a) {
        const int want = expected.bytes[a];
        Require(flash.IsWritten(a) == (want >= 0),
                "address " + std::to_string(a) + " written or not, unlike the image");
        // Without command 2 the simulator programs whole pages from an erased buffer, so a
        // second chunk in a page wipes the first: only the loaded set of bytes is compared then.
        if (!erase && want >= 0)
            Require(flash.Contents()[a] == want, "address " + std::to_string(a) + " differs from the image");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool sRecords = data[0] & 1;
    const bool erase = data[0] & 2;
    const bool plain = data[0] & 4;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const std::string_view configText = rest.substr(0, split);
    const std::string_view imageText = rest.substr(split + 1);

    static const WorkFolder folder;
    // Another device's file, with every key part and an initial vector.
    static TProgramStreamOptions earlier = [] {
        TProgramStreamOptions o;
        o.ConfigFile = folder.Write("earlier.cfg",
                                    "PAGE_SIZE=64\nMEM_SIZE=1\n"
                                    "KEY1=00112233445566778899AABBCCDDEEFF0011\n"
                                    "KEY2=FFEEDDCCBBAA998877\nKEY3=665544332211009988\n"
                                    "INITIAL_VECTOR=0F0E0D0C0B0A09080706050403020100\n"
                                    "SIGNATURE=C0FFEE00\n");
        o.ImageFile = folder.Write("earlier.hex", ":0400000001020304F2\n:00000001FF\n");
        return o;
    }();
    TProgramStreamOptions options;
    options.ConfigFile = folder.Write("device.cfg", configText);
    options.ImageFile = folder.Write(sRecords ? "image.S19" : "image.hex", imageText);
    options.Erase = erase;
    options.Uncrypted = plain;

    TRijndael aes;
    TLoaderACore core(aes);
    THEXfile reader;
    TMemoryStream earlierStream;
    core.BuildProgramStream(reader, earlier, earlierStream);
    TMemoryStream stream;
    try {
        core.BuildProgramStream(reader, options, stream);
    } catch (const Exception&) {
        return 0;
    }

    const ExpectedFlash expected = ReadImage(imageText, sRecords);
    Require(!expected.damaged, "the build passed over a damaged record");
    Require(!expected.outside, "the build took data outside the 64 KiB");
    Require(expected.closed, "the build took an image cut off before its end");
    // The simulator reads key, initial vector and signature on its own; the page size is
    // given as the loader read it, since the two readers differ in integer syntax.
    devsim::TDeviceConfig config;
    try {
        config = devsim::ParseDeviceConfig("PAGE_SIZE=" + std::to_string(core.Config.FWorkPageSize) + "\nMEM_SIZE=0\n" +
                                           std::string(configText));
    } catch (const std::exception& e) {
        Require(false, std::string("the simulator refuses a configuration the loader took: ") + e.what());
    }
    Replay(stream.Bytes(), config, plain, erase, expected);
    return 0;
}
