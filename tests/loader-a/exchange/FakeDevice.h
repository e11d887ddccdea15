#pragma once
// The far end of a pseudo-terminal, played by the test: it sees every byte the loader sends
// and answers with the bytes the test chooses. A COM number other than 0 is pointed at it
// through a port-map file of its own.

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

class TFakeDevice {
public:
    explicit TFakeDevice(uint16_t comNumber = 0);
    ~TFakeDevice();
    TFakeDevice(const TFakeDevice&) = delete;
    TFakeDevice& operator=(const TFakeDevice&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // Runs the event loop until at least count bytes have come (or the time is up), and
    // hands over everything received since the last call.
    std::vector<uint8_t> Take(size_t count, int timeoutMs = 2000);
    // Runs the event loop for a while, then hands over what has come.
    std::vector<uint8_t> TakeAfter(int milliseconds);
    // One write, so that the bytes reach the loader together.
    void Answer(const std::vector<uint8_t>& bytes);
    // The device vanishes: the loader's port sees its far end close.
    void Vanish();

private:
    void Drain();

    int master_ = -1;
    std::string slavePath_;
    QTemporaryDir dir_;
    std::vector<uint8_t> received_;
    bool mapped_ = false;
};

// Runs the event loop until the condition holds or the time is up.
template <class Condition>
bool PumpUntil(Condition condition, int timeoutMs = 2000);
void PumpFor(int milliseconds);

#include <QElapsedTimer>
#include <QTest>

template <class Condition>
bool PumpUntil(Condition condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QTest::qWait(2);
    return condition();
}
