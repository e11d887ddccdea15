// OstremB's whole build of a 16 MiB image (Intel HEX, 32 data bytes a record, about 40 MB of
// text) into an encrypted stream of 128-byte pages, beside `objcopy -I ihex -O binary`
// converting the same file, run as a child process in the same benchmark run.
//
// Wall-clock time for both, so that the child's work counts. Peak memory as counters, each
// measured in a fresh process of this program, whose peak a child spawned from this large one
// would otherwise inherit: the build's peak resident size minus the one the process had before
// (`--measure-build`), and objcopy's whole peak (`--peak-of`, which forks and waits for it).
// Beside them, what reading a file into lines costs (`--measure-lines`), into a string list and
// a block at a time as the build reads its image, for the HEX file and for a file of empty
// lines, the most lines a file of its size can hold. The build as the window runs it, again
// and again with the stream before held, is bench_loader_b_window's (WindowBuildBench.cpp).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BuildInputs.h"
#include "loader-b/core/LoaderBCore.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"

using namespace buildbench;

namespace {

int64_t BuildOnce(const std::string& config, const std::string& hex)
{
    TLoaderBOptions options;
    options.ConfigFile = config;
    options.ImageFile = hex;
    TRijndael aes;
    TLoaderBCore core(aes);
    TMemoryStream stream;
    core.BuildProgramStream(options, stream);
    return stream.Size();
}

void BM_Objcopy(benchmark::State& state)
{
    Files& files = Files::Instance();
    const std::vector<std::string> objcopy = files.Objcopy();
    for (auto _ : state)
        RunChild(objcopy);
    std::vector<std::string> measured = {ThisProgram(), "--peak-of"};
    measured.insert(measured.end(), objcopy.begin(), objcopy.end());
    std::string output;
    RunChild(measured, &output);
    state.counters["hex_MB"] = double(files.HexSize()) / 1e6;
    state.counters["peak_MB"] = double(std::atol(output.c_str())) * 1024 / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.HexSize()));
}

void BM_BuildEncryptedStream(benchmark::State& state)
{
    Files& files = Files::Instance();
    const int keyBits = int(state.range(0));
    int64_t size = 0;
    for (auto _ : state)
        size = BuildOnce(files.Config(keyBits), files.Hex());
    state.counters["stream_MB"] = double(size) / 1e6;
    state.counters["hex_MB"] = double(files.HexSize()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.HexSize()));
}

// Reading the file a block at a time, as the build does.
void BM_ReadFileLines(benchmark::State& state)
{
    Files& files = Files::Instance();
    for (auto _ : state) {
        TFileLineReader reader(files.Hex());
        size_t lines = 0;
        for (std::string_view line; reader.ReadLine(line);)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.HexSize()));
}

// Reading the file into a string list, and loading the image from its lines.
void BM_ReadLines(benchmark::State& state)
{
    Files& files = Files::Instance();
    for (auto _ : state) {
        TStringList lines;
        lines.LoadFromFile(files.Hex());
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.HexSize()));
}

void BM_LoadHexImage(benchmark::State& state)
{
    Files& files = Files::Instance();
    TStringList lines;
    lines.LoadFromFile(files.Hex());
    TRijndael aes;
    TLoaderBCore core(aes);
    for (auto _ : state) {
        TMemoryStream image;
        uint32_t lowest = 0, highest = 0;
        core.LoadHexImage(lines, image, lowest, highest);
        benchmark::DoNotOptimize(image.Size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.HexSize()));
}

// One build in a fresh process; its peak over the HEX file's size as a counter.
void BM_BuildPeakMemory(benchmark::State& state)
{
    Files& files = Files::Instance();
    const int keyBits = int(state.range(0));
    const std::string self = ThisProgram();
    long grown = 0;
    for (auto _ : state) {
        std::string output;
        RunChild({self, "--measure-build", files.Config(keyBits), files.Hex()}, &output);
        grown = std::atol(output.c_str());
    }
    state.counters["hex_MB"] = double(files.HexSize()) / 1e6;
    state.counters["peak_MB"] = double(grown) * 1024 / 1e6;
    state.counters["peak_per_hex"] = double(grown) * 1024 / double(files.HexSize());
}

// Reading a file's lines in a fresh process: its peak over the file's size. First argument 0:
// the HEX image, 1: the file of empty lines; second 0: into a string list, 1: a block at a time.
void BM_ReadLinesPeakMemory(benchmark::State& state)
{
    Files& files = Files::Instance();
    const std::string& file = state.range(0) == 0 ? files.Hex() : files.EmptyLines();
    const char* how = state.range(1) == 0 ? "list" : "blocks";
    const std::string self = ThisProgram();
    long grown = 0;
    for (auto _ : state) {
        std::string output;
        RunChild({self, "--measure-lines", how, file}, &output);
        grown = std::atol(output.c_str());
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const double fileBytes = double(in.tellg());
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = double(grown) * 1024 / 1e6;
    state.counters["peak_per_file"] = double(grown) * 1024 / fileBytes;
}

// The child of BM_Objcopy: runs the program from a small process and prints its peak.
int PeakOf(char** argv)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

BENCHMARK(BM_Objcopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildEncryptedStream)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadHexImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildPeakMemory)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLinesPeakMemory)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // The child of BM_BuildPeakMemory: what one build adds to a fresh process, in KiB. Also
    // for measuring a build of any file by hand; a refused file prints its message first.
    if (argc == 4 && std::strcmp(argv[1], "--measure-build") == 0) {
        const long before = PeakResidentKiB();
        try {
            BuildOnce(argv[2], argv[3]);
        } catch (const Exception& e) {
            std::printf("%s\n", e.Message().c_str());
        }
        std::printf("%ld\n", PeakResidentKiB() - before);
        return 0;
    }
    // The child of BM_ReadLinesPeakMemory: what reading one file's lines adds, in KiB.
    if (argc == 4 && std::strcmp(argv[1], "--measure-lines") == 0) {
        const long before = PeakResidentKiB();
        size_t characters = 0;
        if (std::strcmp(argv[2], "list") == 0) {
            TStringList lines;
            lines.LoadFromFile(argv[3]);
            for (int32_t i = 0; i < lines.Count(); ++i)
                characters += lines[i].size();
        } else {
            TFileLineReader reader(argv[3]);
            for (std::string_view line; reader.ReadLine(line);)
                characters += line.size();
        }
        benchmark::DoNotOptimize(characters);
        std::printf("%ld\n", PeakResidentKiB() - before);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--peak-of") == 0)
        return PeakOf(argv + 2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
