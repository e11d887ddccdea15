// ostrem-ptyecho: a pseudo-terminal that sends every byte straight back, to time a bare round
// trip. Same lifetime as the simulator: until the peer hangs up after sending, or SIGTERM.

#include <cstdio>
#include <exception>
#include <vector>

#include "tools/devsim/PtyMaster.h"

int main(int argc, char**)
{
    using devsim::TPtyMaster;
    if (argc > 1) {
        std::fputs("usage: ostrem-ptyecho\nPrints a pseudo-terminal's path and echoes what it receives.\n", stderr);
        return 2;
    }
    try {
        devsim::TStopSignal::Install();
        TPtyMaster pty;
        std::printf("%s\n", pty.SlavePath().c_str());
        std::fflush(stdout);
        std::vector<std::uint8_t> received;
        while (pty.Wait(received) == TPtyMaster::TEvent::Data) {
            pty.Write(received.data(), received.size());
            received.clear();
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ostrem-ptyecho: %s\n", error.what());
        return 1;
    }
}
