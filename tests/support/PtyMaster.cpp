/*
 * Opens a pseudo-terminal master and readies its slave for others to open; a failed step leaves
 * fd_ at -1, which Ready() reports.
 */
#include "PtyMaster.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

TPtyMaster::TPtyMaster(TPtyLine line)
{
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) {
        Close();
        return;
    }
    slavePath_ = ::ptsname(fd_);
    if (line == TPtyLine::Raw) {
        termios attributes{};
        // The pair shares one set of line settings, so they can be set through the master.
        if (::tcgetattr(fd_, &attributes) == 0) {
            ::cfmakeraw(&attributes);
            ::tcsetattr(fd_, TCSANOW, &attributes);
        }
    }
}

TPtyMaster::~TPtyMaster() { Close(); }

void TPtyMaster::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace testsupport
