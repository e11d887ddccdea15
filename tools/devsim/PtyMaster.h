#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// SIGTERM and SIGINT turned into a readable pipe, so that waits and sleeps wake up on them.
class TStopSignal {
public:
    static void Install();
    static bool Raised();
    // Sleeps until the time given; false when a stop signal came first.
    static bool SleepUntil(std::chrono::steady_clock::time_point until);
    static int Fd();
};

// The master side of a fresh pseudo-terminal in raw mode; the loader opens the slave path.
class TPtyMaster {
public:
    enum class TEvent {
        Data,    // bytes were appended
        HangUp,  // the slave was closed after someone sent bytes through it
        Stopped, // a stop signal arrived
    };

    TPtyMaster(); // raises Exception with the system's reason
    ~TPtyMaster();
    TPtyMaster(const TPtyMaster&) = delete;
    TPtyMaster& operator=(const TPtyMaster&) = delete;

    const std::string& SlavePath() const { return FSlavePath; }

    // Waits for bytes from the slave side and appends them to received.
    //
    // poll() reports POLLHUP on the master while no process holds the slave open, both before the
    // first open and after the last close. A hang-up before any byte has come (nobody opened the
    // slave yet, or someone opened it and left without sending, such as a port probe) is waited
    // out; a hang-up after bytes have come means the loader has left.
    TEvent Wait(std::vector<std::uint8_t>& received);
    // Keeps polling without sleeping for this long at the start of every wait, so that bytes are
    // picked up the moment they come, as a device's UART would; zero (the default) never spins.
    void SetSpinWindow(std::chrono::microseconds window) { FSpinWindow = window; }

    // Best effort: nothing can be done when the loader has already gone.
    void Write(const std::uint8_t* data, std::size_t size);

    void Close();

private:
    int FFd = -1;
    std::string FSlavePath;
    std::chrono::microseconds FSpinWindow{0};
    bool FPeerHasSent = false;
};

} // namespace devsim
