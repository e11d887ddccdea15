// Reading an image in both formats and building its encrypted stream, beside a baseline that
// only splits the same file into lines. Sizes 4, 16 and 64 KiB; the fitted complexity shows
// whether the cost grows linearly.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "ImageText.h"
#include "loader-a/core/LoaderACore.h"

namespace {

// Gives each benchmark its input through the one Files instance, which generates an image when a
// format and size are first asked for and hands back the same path from then on. That request
// comes before the timed loop, so generating the text is not measured, while opening and reading
// the file is. The split, read and build loops take the same path for a given format and size, so
// their rows compare directly. Finish then reports the rate and the size that the complexity fit
// needs.
const char* const ConfigText = "PAGE_SIZE=128\nMEM_SIZE=65536\n"
                               "KEY1=0123456789ABCDEF0123456789ABCDEF0011\n"
                               "KEY2=FEDCBA987654321000\nKEY3=A5A5A5A55A5A5A5A77\n"
                               "INITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\nSIGNATURE=A1B2C3D4\n";

// Files written once per run under one temporary directory.
class Files {
public:
    static Files& Instance()
    {
        // Built on the first call and destroyed at normal program exit, which removes the
        // directory.
        static Files files;
        return files;
    }

    // The image of size bytes from address 0 in 16-byte records: format 0 Intel HEX, 1 S-records.
    const std::string& Image(int format, size_t size)
    {
        // A new key yields an empty string, which marks an image not yet written. References into
        // a std::map survive later insertions, so callers can keep the result.
        std::string& name = FImages[{format, size}];
        if (name.empty()) {
            const std::vector<uint8_t> data = coretest::Pattern(size);
            name = FDir + "/image" + std::to_string(size) + (format == 0 ? ".hex" : ".s19");
            Write(name,
                  format == 0 ? coretest::IntelRecords(0, data) + coretest::IntelEnd + "\n"
                              : coretest::SRecords(0, data) + coretest::SEnd + "\n");
        }
        return name;
    }
    const std::string& Config() const { return FConfig; }

private:
    Files()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/ostrem-bench-XXXXXX";
        FDir = ::mkdtemp(pattern);
        FConfig = FDir + "/device.cfg";
        Write(FConfig, ConfigText);
    }
    ~Files() { std::system(("rm -rf '" + FDir + "'").c_str()); }

    static void Write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a benchmark opens it.
        std::ofstream(name, std::ios::binary) << text;
    }

    std::string FDir;
    std::string FConfig;
    std::map<std::pair<int, size_t>, std::string> FImages;
};

void Finish(benchmark::State& state)
{
    // Counts image bytes, not the longer hex text, so both formats are rated on the same scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_SplitLinesBaseline(benchmark::State& state, int format)
{
    const std::string& file = Files::Instance().Image(format, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        TStringList lines;
        lines.LoadFromFile(file);
        benchmark::DoNotOptimize(lines.Count());
    }
    Finish(state);
}

void BM_ReadImage(benchmark::State& state, int format)
{
    const std::string& file = Files::Instance().Image(format, static_cast<size_t>(state.range(0)));
    THEXfile reader;
    Tarb block;
    for (auto _ : state) {
        reader.Open(file);
        int64_t total = 0;
        for (;;) {
            int32_t address = 0;
            bool end = false;
            reader.GetAddress(address, end);
            if (end)
                break;
            int32_t blockAddress = 0;
            // Asks for no more than the rest of the 128-byte page: address 0 gives 128, address
            // 144 gives 128 - 16 = 112, up to 256.
            const int32_t n = reader.ReadBlock(128 - address % 128, block, blockAddress, end);
            total += n;
            // Tested after the addition, so a last block that arrives together with end still
            // counts; an empty read also stops the loop.
            if (n == 0 || end)
                break;
        }
        benchmark::DoNotOptimize(total);
    }
    Finish(state);
}

void BM_BuildEncryptedStream(benchmark::State& state, int format)
{
    Files& files = Files::Instance();
    TProgramStreamOptions options;
    options.ConfigFile = files.Config();
    options.ImageFile = files.Image(format, static_cast<size_t>(state.range(0)));
    TRijndael aes;
    TLoaderACore core(aes);
    THEXfile reader;
    for (auto _ : state) {
        // A fresh stream for each build, so its growth is timed every time, while the reader and
        // core are reused.
        TMemoryStream stream;
        core.BuildProgramStream(reader, options, stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    Finish(state);
}

} // namespace

// Image sizes in bytes; format 0 Intel HEX, 1 S-records.
#define OSTREM_IMAGE_BENCH(fn, label, format)                                                                          \
    BENCHMARK_CAPTURE(fn, label, format)                                                                               \
        ->RangeMultiplier(4)                                                                                           \
        ->Range(4096, 65536)                                                                                           \
        ->Unit(benchmark::kMicrosecond)                                                                                \
        ->Complexity(benchmark::oN)

// Each line registers runs at 4096, 16384 and 65536 bytes and one linear fit over them.
OSTREM_IMAGE_BENCH(BM_SplitLinesBaseline, intel_hex, 0);
OSTREM_IMAGE_BENCH(BM_ReadImage, intel_hex, 0);
OSTREM_IMAGE_BENCH(BM_BuildEncryptedStream, intel_hex, 0);
OSTREM_IMAGE_BENCH(BM_SplitLinesBaseline, s_record, 1);
OSTREM_IMAGE_BENCH(BM_ReadImage, s_record, 1);
OSTREM_IMAGE_BENCH(BM_BuildEncryptedStream, s_record, 1);

BENCHMARK_MAIN();
