#pragma once
// The far end of a pseudo-terminal, played by the test: it sees every byte the loader sends
// and answers with the bytes the test chooses. A COM number other than 0 is pointed at it
// through a port-map file of its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EventPump.h"
#include "PortMapFile.h"
#include "PtyMaster.h"

class TFakeDevice {
public:
    explicit TFakeDevice(uint16_t comNumber = 0);
    TFakeDevice(const TFakeDevice&) = delete;
    TFakeDevice& operator=(const TFakeDevice&) = delete;

    const std::string& SlavePath() const { return FMaster.SlavePath(); }
    // Runs the event loop until at least count bytes have come (or the time is up), and
    // hands over everything received since the last call.
    std::vector<uint8_t> Take(size_t count, int timeoutMs = 2000);
    // Runs the event loop for a while, then hands over what has come.
    std::vector<uint8_t> TakeAfter(int milliseconds);
    // One write, so that the bytes reach the loader together.
    void Answer(const std::vector<uint8_t>& bytes);
    // The device vanishes: the loader's port sees its far end close.
    void Vanish() { FMaster.Close(); }

private:
    void Drain();

    testsupport::TPtyMaster FMaster{testsupport::TPtyLine::Raw};
    // Declared after the master, so the mapping is dropped before the master closes.
    std::optional<testsupport::TPortMapFile> FMap;
    std::vector<uint8_t> FReceived;
};

// Runs the event loop until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 2000)
{
    return testsupport::QWaitUntil(condition, timeoutMs, 2);
}
void PumpFor(int milliseconds);
