#include "FakeDevice.h"

#include <QTest>

#include <stdexcept>
#include <unistd.h>

#include <utility>

TFakeDevice::TFakeDevice(uint16_t comNumber)
{
    if (!master_.Ready())
        throw std::runtime_error("no pseudo-terminal");
    if (comNumber == 0)
        return;
    map_.emplace(testsupport::TPortMapFile::TEntries{{comNumber, master_.SlavePath()}});
    if (!map_->Written())
        throw std::runtime_error("cannot write the port map");
}

void TFakeDevice::Drain()
{
    if (!master_.Ready())
        return;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = read(master_.Fd(), buffer, sizeof buffer)) > 0)
        received_.insert(received_.end(), buffer, buffer + n);
}

std::vector<uint8_t> TFakeDevice::Take(size_t count, int timeoutMs)
{
    PumpUntil(
        [&] {
            Drain();
            return received_.size() >= count;
        },
        timeoutMs);
    return std::exchange(received_, {});
}

std::vector<uint8_t> TFakeDevice::TakeAfter(int milliseconds)
{
    PumpFor(milliseconds);
    Drain();
    return std::exchange(received_, {});
}

void TFakeDevice::Answer(const std::vector<uint8_t>& bytes)
{
    if (write(master_.Fd(), bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("answer not written");
}

void PumpFor(int milliseconds)
{
    QTest::qWait(milliseconds);
}
