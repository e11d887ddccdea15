#pragma once
// A pseudo-terminal that stands in for a serial device, reachable as a COM number through a
// temporary [ComPorts] map file.

#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for the given time.
void PumpFor(int ms);

class TPseudoTerminal {
public:
    TPseudoTerminal();
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }
    // Writes at the far end: the bytes arrive at the port.
    void Send(const std::string& bytes);
    // Everything the port has sent so far, without waiting.
    std::vector<uint8_t> ReadAvailable();
    void CloseMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

// Points the COM-number mapping at a temporary file with the given entries (COMn=device);
// drops it again when it goes away.
class TPortMapFile {
public:
    explicit TPortMapFile(const std::vector<std::pair<uint16_t, std::string>>& entries);
    ~TPortMapFile();
    std::string Path() const;
    std::string TempPath(const std::string& name) const;

private:
    QTemporaryDir dir_;
};

std::string ReadWholeFile(const std::string& path);
