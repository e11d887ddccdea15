#include "tools/devsim/PtyMaster.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace devsim {

namespace {

int stopPipe[2] = {-1, -1};
volatile sig_atomic_t stopRaised = 0;

void OnStopSignal(int)
{
    stopRaised = 1;
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const auto ignored = write(stopPipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Not waking up for a while: a hang-up before the loader came is polled at this pace.
constexpr auto kIdlePoll = std::chrono::milliseconds(10);

} // namespace

void StopSignal::Install()
{
    if (stopPipe[0] >= 0)
        return;
    if (pipe(stopPipe) != 0)
        Fail("pipe");
    for (int fd : stopPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool StopSignal::Raised() { return stopRaised != 0; }

int StopSignal::Fd() { return stopPipe[0]; }

bool StopSignal::SleepUntil(std::chrono::steady_clock::time_point until)
{
    // A sleeping process wakes up late (a few hundred microseconds on a virtual machine), which
    // would slow the simulated wire down: sleep until shortly before, then spin the rest.
    constexpr auto kSpin = std::chrono::microseconds(600);
    while (!Raised()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        if (left <= kSpin)
            continue;
        const auto nap = left - kSpin;
        const timespec timeout{static_cast<time_t>(nap.count() / 1000000000),
                               static_cast<long>(nap.count() % 1000000000)};
        pollfd waiter{Fd(), POLLIN, 0};
        ppoll(&waiter, 1, &timeout, nullptr);
    }
    return false;
}

PtyMaster::PtyMaster()
{
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0)
        Fail("posix_openpt");
    if (grantpt(fd_) != 0 || unlockpt(fd_) != 0)
        Fail("grantpt/unlockpt");
    const char* name = ptsname(fd_);
    if (name == nullptr)
        Fail("ptsname");
    slavePath_ = name;
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Raw until the loader sets its own line settings: no echo of our answers, no CR/LF mapping.
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0)
        Fail("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0)
        Fail("tcsetattr");
}

PtyMaster::~PtyMaster() { Close(); }

void PtyMaster::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

PtyMaster::Event PtyMaster::Wait(std::vector<std::uint8_t>& received)
{
    const auto spinUntil = std::chrono::steady_clock::now() + spinWindow_;
    for (;;) {
        if (StopSignal::Raised() || fd_ < 0)
            return Event::Stopped;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {StopSignal::Fd(), POLLIN, 0}};
        const bool spinning = std::chrono::steady_clock::now() < spinUntil;
        const int ready = poll(fds, StopSignal::Fd() >= 0 ? 2 : 1, spinning ? 0 : -1);
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Fail("poll");
        }
        if (StopSignal::Raised())
            return Event::Stopped;
        if (fds[0].revents & POLLIN) {
            std::uint8_t chunk[4096];
            const ssize_t got = read(fd_, chunk, sizeof chunk);
            if (got > 0) {
                received.insert(received.end(), chunk, chunk + got);
                peerHasSent_ = true;
                return Event::Data;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // EIO: the slave was closed under us.
        } else if (!(fds[0].revents & (POLLHUP | POLLERR))) {
            continue;
        }
        if (peerHasSent_)
            return Event::HangUp;
        if (!StopSignal::SleepUntil(std::chrono::steady_clock::now() + kIdlePoll))
            return Event::Stopped;
    }
}

void PtyMaster::Write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0 && fd_ >= 0) {
        const ssize_t put = write(fd_, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd waiter{fd_, POLLOUT, 0};
            poll(&waiter, 1, 100);
        } else {
            return;
        }
    }
}

} // namespace devsim
