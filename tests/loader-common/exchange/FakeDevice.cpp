/*
 * Plays the device end of the serial line in the same thread as the loader. The waits run the
 * event loop so that the loader can work, while Drain gathers what it wrote. Take and TakeAfter
 * hand that over and leave the buffer empty, so each byte is returned once.
 */
#include "FakeDevice.h"

#include <QTest>

#include <stdexcept>
#include <unistd.h>

#include <utility>

TFakeDevice::TFakeDevice(uint16_t comNumber)
{
    if (!FMaster.Ready())
        throw std::runtime_error("no pseudo-terminal");
    if (comNumber == 0)
        return;
    FMap.emplace(testsupport::TPortMapFile::TEntries{{comNumber, FMaster.SlavePath()}});
    if (!FMap->Written())
        throw std::runtime_error("cannot write the port map");
}

void TFakeDevice::Drain()
{
    if (!FMaster.Ready())
        return;
    uint8_t buffer[4096];
    ssize_t n;
    // Ends when read has nothing more or fails, so the descriptor must not block.
    while ((n = read(FMaster.Fd(), buffer, sizeof buffer)) > 0)
        FReceived.insert(FReceived.end(), buffer, buffer + n);
}

std::vector<uint8_t> TFakeDevice::Take(size_t count, int timeoutMs)
{
    PumpUntil(
        [&] {
            Drain();
            return FReceived.size() >= count;
        },
        timeoutMs);
    return std::exchange(FReceived, {});
}

std::vector<uint8_t> TFakeDevice::TakeAfter(int milliseconds)
{
    PumpFor(milliseconds);
    Drain();
    return std::exchange(FReceived, {});
}

void TFakeDevice::Answer(const std::vector<uint8_t>& bytes)
{
    if (write(FMaster.Fd(), bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("answer not written");
}

void PumpFor(int milliseconds) { QTest::qWait(milliseconds); }
