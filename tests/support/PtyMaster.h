#pragma once
// The master end of a fresh pseudo-terminal, non-blocking; its slave stands in for a device.

#include <string>

namespace testsupport {

enum class TPtyLine {
    AsOpened, // the line settings stay the system's, for tests that look at what a port sets
    Raw,      // bytes pass unchanged, as on a device's line
};

class TPtyMaster {
public:
    // Not Ready() when no pseudo-terminal could be had.
    explicit TPtyMaster(TPtyLine line);
    ~TPtyMaster();
    TPtyMaster(const TPtyMaster&) = delete;
    TPtyMaster& operator=(const TPtyMaster&) = delete;

    bool Ready() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    const std::string& SlavePath() const { return FSlavePath; }
    // The far end goes away: a port on the slave sees it close.
    void Close();

private:
    int FFd = -1;
    std::string FSlavePath;
};

} // namespace testsupport
