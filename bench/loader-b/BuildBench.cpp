// OstremB's whole build of a 16 MiB image (Intel HEX, 32 data bytes a record, about 40 MB of
// text) into an encrypted stream of 128-byte pages, beside `objcopy -I ihex -O binary`
// converting the same file, run as a child process in the same benchmark run.
//
// Wall-clock time for both, so that the child's work counts. Peak memory as counters, each
// measured in a fresh process of this program, whose peak a child spawned from this large one
// would otherwise inherit: the build's peak resident size minus the one the process had before
// (`--measure-build`), and objcopy's whole peak (`--peak-of`, which forks and waits for it).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader-b/core/LoaderBCore.h"

extern char** environ;

namespace {

constexpr size_t ImageSize = 16u << 20;
constexpr size_t RecordSize = 32;

const char* const Key128Lines = "KEY1=0123456789ABCDEF0123456789ABCDEF0011\n";
const char* const Key256Lines = "KEY1=0123456789ABCDEF0123456789ABCDEF0011\nKEY2=FEDCBA987654321000\n"
                                "KEY3=A5A5A5A55A5A5A5A77\n";

void AppendHexByte(std::string& text, unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    text += digits[(value >> 4) & 15];
    text += digits[value & 15];
}

// The image from address 0 with a type 04 record before every 64 KiB.
std::string ImageText()
{
    std::string text;
    text.reserve(ImageSize / RecordSize * 77 + 4096);
    uint32_t state = 12345;
    for (size_t address = 0; address < ImageSize; address += RecordSize) {
        if (address % 0x10000 == 0) {
            const unsigned upper = static_cast<unsigned>(address >> 16);
            text += ":02000004";
            AppendHexByte(text, upper >> 8);
            AppendHexByte(text, upper);
            AppendHexByte(text, 0x100u - ((2 + 4 + (upper >> 8) + upper) & 0xFFu));
            text += '\n';
        }
        unsigned sum = RecordSize + ((address >> 8) & 0xFF) + (address & 0xFF);
        text += ':';
        AppendHexByte(text, RecordSize);
        AppendHexByte(text, static_cast<unsigned>(address >> 8));
        AppendHexByte(text, static_cast<unsigned>(address));
        text += "00";
        for (size_t i = 0; i < RecordSize; ++i) {
            state = state * 1103515245u + 12345u;
            const unsigned byte = state >> 24;
            sum += byte;
            AppendHexByte(text, byte);
        }
        AppendHexByte(text, 0x100u - (sum & 0xFFu));
        text += '\n';
    }
    text += ":00000001FF\n";
    return text;
}

// The files, written once per run into a folder removed at the end.
class Files {
public:
    static Files& Instance()
    {
        static Files files;
        return files;
    }

    const std::string& Hex() const { return hex_; }
    const std::string& Config(int keyBits) const { return keyBits == 128 ? config128_ : config256_; }
    const std::string& Dir() const { return dir_; }
    size_t HexSize() const { return hexSize_; }

private:
    Files()
    {
        char pattern[] = "/tmp/ostrem-bench-b-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        hex_ = dir_ + "/image.hex";
        const std::string text = ImageText();
        hexSize_ = text.size();
        Write(hex_, text);
        const std::string common = "PAGE_SIZE=128\nMEM_SIZE=16777216\nINITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\n"
                                   "SIGNATURE=A1B2C3D4\n";
        config128_ = dir_ + "/device128.cfg";
        config256_ = dir_ + "/device256.cfg";
        Write(config128_, common + Key128Lines);
        Write(config256_, common + Key256Lines);
    }
    ~Files() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    static void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }

    std::string dir_, hex_, config128_, config256_;
    size_t hexSize_ = 0;
};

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

// Runs a program to its end; its peak resident size in KiB and its output.
long RunChild(const std::vector<std::string>& args, std::string* output = nullptr)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (std::string& arg : store)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
    }
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        if (output != nullptr)
            output->append(chunk, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(argv[0]) + " failed");
    return usage.ru_maxrss;
}

std::string ThisProgram()
{
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this program");
    return std::string(path.data(), static_cast<size_t>(n));
}

void BM_Objcopy(benchmark::State& state)
{
    Files& files = Files::Instance();
    const std::vector<std::string> objcopy = {"objcopy", "-I", "ihex", "-O", "binary", files.Hex(),
                                              files.Dir() + "/image.bin"};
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

// The parts of a build: reading the file into lines, and loading the image from them.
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

// The peak resident size of this process since its start, in KiB; unlike getrusage's, not
// inherited from the program that started it.
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    throw std::runtime_error("no VmHWM in /proc/self/status");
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
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadHexImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildPeakMemory)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The child of BM_BuildPeakMemory: what one build adds to a fresh process, in KiB.
    if (argc == 4 && std::strcmp(argv[1], "--measure-build") == 0) {
        const long before = PeakResidentKiB();
        BuildOnce(argv[2], argv[3]);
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
