#include "tools/devsim/SimulatorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace devsim {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr const char* kSummaryKey = "summary: ";

int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& args, const std::string& program)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    stdoutFd_ = out[0];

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
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(stdoutFd_);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiter{stdoutFd_, POLLIN, 0};
        char c = 0;
        if (left.count() <= 0 || poll(&waiter, 1, static_cast<int>(left.count())) <= 0 || read(stdoutFd_, &c, 1) != 1) {
            Stop();
            close(stdoutFd_);
            stdoutFd_ = -1;
            throw std::runtime_error(program + " printed no device path");
        }
        line += c;
    }
    line.pop_back();
    devicePath_ = line;
}

SimulatorProcess::~SimulatorProcess()
{
    Stop();
    if (stdoutFd_ >= 0)
        close(stdoutFd_);
}

std::optional<int> SimulatorProcess::Reap(bool block)
{
    if (exitStatus_ || pid_ < 0)
        return exitStatus_;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_)
        exitStatus_ = StatusOf(status);
    else if (done < 0)
        exitStatus_ = -1;
    return exitStatus_;
}

int SimulatorProcess::Stop()
{
    if (!Reap(false)) {
        kill(pid_, SIGTERM);
        Reap(true);
    }
    return exitStatus_.value_or(-1);
}

std::optional<int> SimulatorProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitStatus_;
}

bool SimulatorProcess::IsRunning() { return !Reap(false); }

bool SimulatorProcess::ReadOutput(int timeoutMs)
{
    if (stdoutFd_ < 0)
        return false;
    pollfd waiter{stdoutFd_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&waiter, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    char chunk[512];
    ssize_t got;
    do {
        got = read(stdoutFd_, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    output_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string SimulatorProcess::Summary()
{
    Stop();
    // The program has ended, so its end of the pipe is closed and the reads find the end.
    while (ReadOutput(-1)) {
    }
    const std::size_t at = output_.rfind(kSummaryKey);
    if (at == std::string::npos)
        return {};
    const std::size_t end = output_.find('\n', at);
    return output_.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string SimulatorProcess::NextSummary(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t at = output_.find(kSummaryKey);
        const std::size_t end = at == std::string::npos ? at : output_.find('\n', at);
        if (end != std::string::npos) {
            std::string line = output_.substr(at, end - at);
            output_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadOutput(static_cast<int>(left.count())))
            return {};
    }
}

std::vector<std::uint8_t> SimulatorProcess::ReadFlash(const std::string& file)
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

std::vector<std::string> SimulatorProcess::FormatB(std::vector<std::string> args, std::size_t flashSize)
{
    args.insert(args.begin(), {"--format", "b"});
    if (flashSize != 0)
        args.insert(args.begin() + 2, {"--flash-size", std::to_string(flashSize)});
    return args;
}

} // namespace devsim
