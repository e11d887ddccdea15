#pragma once
// What OstremB's two build benchmarks share: their input files (a 16 MiB image in Intel HEX,
// 32 data bytes a record, and a configuration of 128-byte pages with a 128- or 256-bit key),
// objcopy converting the same file, and the program runner that measures both.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace buildbench {

constexpr size_t ImageSize = 16u << 20;
constexpr size_t RecordSize = 32;

inline void AppendHexByte(std::string& text, unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    text += digits[(value >> 4) & 15];
    text += digits[value & 15];
}

// The image from address 0 with a type 04 record before every 64 KiB.
inline std::string ImageText()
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

    const std::string& Hex() const { return FHex; }
    const std::string& Config(int keyBits) const { return keyBits == 128 ? FConfig128 : FConfig256; }
    const std::string& Dir() const { return FDir; }
    size_t HexSize() const { return FHexSize; }
    // 50 MB of empty lines: the most lines a file of that size can hold.
    const std::string& EmptyLines() const { return FEmptyLines; }
    // objcopy converting the HEX file, as the benchmarks run it.
    std::vector<std::string> Objcopy() const
    {
        return {"objcopy", "-I", "ihex", "-O", "binary", FHex, FDir + "/image.bin"};
    }

private:
    Files()
    {
        char pattern[] = "/tmp/ostrem-bench-b-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FDir = pattern;
        FHex = FDir + "/image.hex";
        const std::string text = ImageText();
        FHexSize = text.size();
        Write(FHex, text);
        const std::string common = "PAGE_SIZE=128\nMEM_SIZE=16777216\nINITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\n"
                                   "SIGNATURE=A1B2C3D4\n";
        FConfig128 = FDir + "/device128.cfg";
        FConfig256 = FDir + "/device256.cfg";
        Write(FConfig128, common + "KEY1=0123456789ABCDEF0123456789ABCDEF0011\n");
        Write(FConfig256,
              common +
                  "KEY1=0123456789ABCDEF0123456789ABCDEF0011\nKEY2=FEDCBA987654321000\n"
                  "KEY3=A5A5A5A55A5A5A5A77\n");
        FEmptyLines = FDir + "/empty-lines.txt";
        Write(FEmptyLines, std::string(EmptyLinesSize, '\n'));
    }
    ~Files() { std::system(("rm -rf '" + FDir + "'").c_str()); }

    static void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }

    static constexpr size_t EmptyLinesSize = 50'000'000;

    std::string FDir, FHex, FConfig128, FConfig256, FEmptyLines;
    size_t FHexSize = 0;
};

// Runs a program to its end; its peak resident size in KiB and its output.
inline long RunChild(const std::vector<std::string>& args, std::string* output = nullptr)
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

inline std::string ThisProgram()
{
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this program");
    return std::string(path.data(), static_cast<size_t>(n));
}

// The peak resident size of this process since its start, in KiB; unlike getrusage's, not
// inherited from the program that started it.
inline long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

} // namespace buildbench
