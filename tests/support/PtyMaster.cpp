/*
 * Opens a pseudo-terminal master, unlocks its slave and, when asked, makes the line raw; a failure
 * before the slave's name is known leaves the object closed.
 */
#include "PtyMaster.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

TPtyMaster::TPtyMaster(TPtyLine line)
{
    FFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FFd < 0 || ::grantpt(FFd) != 0 || ::unlockpt(FFd) != 0) {
        Close();
        return;
    }
    FSlavePath = ::ptsname(FFd);
    if (line == TPtyLine::Raw) {
        termios attributes{};
        if (::tcgetattr(FFd, &attributes) == 0) {
            ::cfmakeraw(&attributes);
            ::tcsetattr(FFd, TCSANOW, &attributes);
        }
    }
}

TPtyMaster::~TPtyMaster() { Close(); }

void TPtyMaster::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    // Lets the destructor follow an explicit Close() without closing twice.
    FFd = -1;
}

} // namespace testsupport
