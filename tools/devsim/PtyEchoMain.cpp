// ostrem-ptyecho: a pseudo-terminal that sends every byte straight back, to time a bare round
// trip. Same lifetime as the simulator: until the peer hangs up after sending, or SIGTERM.

#include <cstdio>
#include <vector>

#include "rtl/Guard.h"
#include "tools/devsim/ProgramMessages.h"
#include "tools/devsim/PtyMaster.h"

namespace {

void EchoUntilHangUp()
{
    using devsim::TPtyMaster;
    devsim::TStopSignal::Install();
    TPtyMaster pty;
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);
    std::vector<std::uint8_t> received;
    while (pty.Wait(received) == TPtyMaster::TEvent::Data) {
        pty.Write(received.data(), received.size());
        received.clear();
    }
}

} // namespace

int main(int argc, char**)
{
    if (argc > 1) {
        std::fputs("usage: ostrem-ptyecho\nPrints a pseudo-terminal's path and echoes what it receives.\n", stderr);
        return 2;
    }
    devsim::ShowMessagesOnStderr("ostrem-ptyecho");
    return rtl::RunGuarded(EchoUntilHangUp) ? 0 : 1;
}
