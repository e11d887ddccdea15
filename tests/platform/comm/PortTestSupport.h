#pragma once
// A pseudo-terminal that stands in for a serial device, reachable as a COM number through a
// temporary [ComPorts] map file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PortMapFile.h"
#include "PtyMaster.h"

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for the given time.
void PumpFor(int ms);

class TPseudoTerminal {
public:
    TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    const std::string& SlavePath() const { return FMaster.SlavePath(); }
    int MasterFd() const { return FMaster.Fd(); }
    // Writes at the far end: the bytes arrive at the port.
    void Send(const std::string& bytes);
    // Everything the port has sent so far, without waiting.
    std::vector<uint8_t> ReadAvailable();
    void CloseMaster() { FMaster.Close(); }

private:
    testsupport::TPtyMaster FMaster{testsupport::TPtyLine::AsOpened};
};

using testsupport::TPortMapFile;

std::string ReadWholeFile(const std::string& path);
