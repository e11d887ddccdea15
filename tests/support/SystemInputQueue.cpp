/*
 * Asks the system through FIONREAD how many received bytes wait unread on a device, once or every
 * millisecond up to a deadline, and consumes none of them.
 */
#include "SystemInputQueue.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

TSystemInputQueue::TSystemInputQueue(const std::string& device)
    : FFd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
{}

TSystemInputQueue::~TSystemInputQueue()
{
    if (FFd >= 0)
        ::close(FFd);
}

int TSystemInputQueue::Count() const
{
    int count = 0;
    return ::ioctl(FFd, FIONREAD, &count) == 0 ? count : -1;
}

bool TSystemInputQueue::WaitForCount(int count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A failed query gives -1, which is below a count of 0 or more, so it is retried until the
    // deadline.
    while (Count() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testsupport
