#pragma once
// What the system holds for a serial device and nobody has read yet, seen through a
// descriptor of its own. Open it before a port takes the device for itself (a port opens its
// device exclusively), and wait on it without running the event loop, so that the port does
// not read the bytes meanwhile (POSIX only).

#include <string>

namespace testsupport {

class TSystemInputQueue {
public:
    explicit TSystemInputQueue(const std::string& device);
    ~TSystemInputQueue();
    TSystemInputQueue(const TSystemInputQueue&) = delete;
    TSystemInputQueue& operator=(const TSystemInputQueue&) = delete;

    bool Ready() const { return FFd >= 0; }
    // Received bytes not read yet; -1 when the system cannot tell.
    int Count() const;
    // Waits until at least count bytes are held or the time is up; returns whether they are.
    bool WaitForCount(int count, int timeoutMs = 5000) const;

private:
    int FFd;
};

} // namespace testsupport
