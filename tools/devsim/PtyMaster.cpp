#include "tools/devsim/PtyMaster.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/SysUtils.h"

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

[[noreturn]] void Fail(const std::string& what) { throw Exception(what + ": " + SystemErrorText(errno)); }

// Not waking up for a while: a hang-up before the loader came is polled at this pace.
constexpr auto IdlePoll = std::chrono::milliseconds(10);

} // namespace

void TStopSignal::Install()
{
    if (stopPipe[0] >= 0)
        return;
    if (pipe(stopPipe) != 0)
        Fail("pipe");
    for (int fd : stopPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool TStopSignal::Raised() { return stopRaised != 0; }

int TStopSignal::Fd() { return stopPipe[0]; }

bool TStopSignal::SleepUntil(std::chrono::steady_clock::time_point until)
{
    // A sleeping process wakes up late (a few hundred microseconds on a virtual machine), which
    // would slow the simulated wire down: sleep until shortly before, then spin the rest.
    constexpr auto SpinTime = std::chrono::microseconds(600);
    while (!Raised()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        if (left <= SpinTime)
            continue;
        const auto nap = left - SpinTime;
        const timespec timeout{static_cast<time_t>(nap.count() / 1000000000),
                               static_cast<long>(nap.count() % 1000000000)};
        pollfd waiter{Fd(), POLLIN, 0};
        ppoll(&waiter, 1, &timeout, nullptr);
    }
    return false;
}

TPtyMaster::TPtyMaster()
{
    FFd = posix_openpt(O_RDWR | O_NOCTTY);
    if (FFd < 0)
        Fail("posix_openpt");
    if (grantpt(FFd) != 0 || unlockpt(FFd) != 0)
        Fail("grantpt/unlockpt");
    const char* name = ptsname(FFd);
    if (name == nullptr)
        Fail("ptsname");
    FSlavePath = name;
    fcntl(FFd, F_SETFD, FD_CLOEXEC);
    fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) | O_NONBLOCK);
    // Raw until the loader sets its own line settings: no echo of our answers, no CR/LF mapping.
    termios settings{};
    if (tcgetattr(FFd, &settings) != 0)
        Fail("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(FFd, TCSANOW, &settings) != 0)
        Fail("tcsetattr");
}

TPtyMaster::~TPtyMaster() { Close(); }

void TPtyMaster::Close()
{
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
}

TPtyMaster::TEvent TPtyMaster::Wait(std::vector<std::uint8_t>& received)
{
    const auto spinUntil = std::chrono::steady_clock::now() + FSpinWindow;
    for (;;) {
        if (TStopSignal::Raised() || FFd < 0)
            return TEvent::Stopped;
        pollfd fds[2] = {{FFd, POLLIN, 0}, {TStopSignal::Fd(), POLLIN, 0}};
        const bool spinning = std::chrono::steady_clock::now() < spinUntil;
        const int ready = poll(fds, TStopSignal::Fd() >= 0 ? 2 : 1, spinning ? 0 : -1);
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Fail("poll");
        }
        if (TStopSignal::Raised())
            return TEvent::Stopped;
        if (fds[0].revents & POLLIN) {
            std::uint8_t chunk[4096];
            const ssize_t got = read(FFd, chunk, sizeof chunk);
            if (got > 0) {
                received.insert(received.end(), chunk, chunk + got);
                FPeerHasSent = true;
                return TEvent::Data;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // EIO: the slave was closed under us.
        } else if (!(fds[0].revents & (POLLHUP | POLLERR))) {
            continue;
        }
        if (FPeerHasSent)
            return TEvent::HangUp;
        if (!TStopSignal::SleepUntil(std::chrono::steady_clock::now() + IdlePoll))
            return TEvent::Stopped;
    }
}

void TPtyMaster::Write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0 && FFd >= 0) {
        const ssize_t put = write(FFd, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd waiter{FFd, POLLOUT, 0};
            poll(&waiter, 1, 100);
        } else {
            return;
        }
    }
}

} // namespace devsim
