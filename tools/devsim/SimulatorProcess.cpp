#include "tools/devsim/SimulatorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "rtl/SysUtils.h"

extern char** environ;

namespace devsim {

namespace {

constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr const char* SummaryKey = "summary: ";

int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

TSimulatorProcess::TSimulatorProcess(const std::vector<std::string>& args, const std::string& program)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw Exception("pipe2: " + SystemErrorText(errno));
    FStdoutFd = out[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // A pseudo-terminal end that the caller holds open must not live on in the child: the
    // simulator of that terminal would never see it close.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(FStdoutFd);
        throw Exception("cannot start " + program + ": " + SystemErrorText(spawned));
    }

    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiter{FStdoutFd, POLLIN, 0};
        char c = 0;
        if (left.count() <= 0 || poll(&waiter, 1, static_cast<int>(left.count())) <= 0 || read(FStdoutFd, &c, 1) != 1) {
            Stop();
            close(FStdoutFd);
            FStdoutFd = -1;
            throw Exception(program + " printed no device path");
        }
        line += c;
    }
    line.pop_back();
    FDevicePath = line;
}

TSimulatorProcess::~TSimulatorProcess()
{
    Stop();
    if (FStdoutFd >= 0)
        close(FStdoutFd);
}

std::optional<int> TSimulatorProcess::Reap(bool block)
{
    if (FExitStatus || FPid < 0)
        return FExitStatus;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(FPid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == FPid)
        FExitStatus = StatusOf(status);
    else if (done < 0)
        FExitStatus = -1;
    return FExitStatus;
}

int TSimulatorProcess::Stop()
{
    if (!Reap(false)) {
        kill(FPid, SIGTERM);
        Reap(true);
    }
    return FExitStatus.value_or(-1);
}

std::optional<int> TSimulatorProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return FExitStatus;
}

bool TSimulatorProcess::IsRunning() { return !Reap(false); }

bool TSimulatorProcess::ReadOutput(int timeoutMs)
{
    if (FStdoutFd < 0)
        return false;
    pollfd waiter{FStdoutFd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&waiter, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    char chunk[512];
    ssize_t got;
    do {
        got = read(FStdoutFd, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    FOutput.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string TSimulatorProcess::Summary()
{
    Stop();
    // The program has ended, so its end of the pipe is closed and the reads find the end.
    while (ReadOutput(-1)) {
    }
    const std::size_t at = FOutput.rfind(SummaryKey);
    if (at == std::string::npos)
        return {};
    const std::size_t end = FOutput.find('\n', at);
    return FOutput.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string TSimulatorProcess::NextSummary(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t at = FOutput.find(SummaryKey);
        const std::size_t end = at == std::string::npos ? at : FOutput.find('\n', at);
        if (end != std::string::npos) {
            std::string line = FOutput.substr(at, end - at);
            FOutput.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadOutput(static_cast<int>(left.count())))
            return {};
    }
}

std::vector<std::uint8_t> TSimulatorProcess::ReadFlash(const std::string& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::vector<std::string> TSimulatorProcess::FormatB(std::vector<std::string> args, std::size_t flashSize)
{
    args.insert(args.begin(), {"--format", "b"});
    if (flashSize != 0)
        args.insert(args.begin() + 2, {"--flash-size", std::to_string(flashSize)});
    return args;
}

} // namespace devsim
