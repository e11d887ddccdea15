#include "FakeDevice.h"

#include <QFile>

#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

#include "comm/PortMap.h"

TFakeDevice::TFakeDevice(uint16_t comNumber)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ptsname(master_);
    termios attributes{};
    if (tcgetattr(master_, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(master_, TCSANOW, &attributes);
    }
    if (comNumber == 0)
        return;
    const QString ini = dir_.filePath(QStringLiteral("ports.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the port map");
    file.write("[ComPorts]\nCOM" + QByteArray::number(comNumber) + "=" + QByteArray(slavePath_.c_str()) + "\n");
    file.close();
    SetPortMapFile(ini.toStdString());
    mapped_ = true;
}

TFakeDevice::~TFakeDevice()
{
    if (mapped_)
        SetPortMapFile("");
    if (master_ >= 0)
        close(master_);
}

void TFakeDevice::Drain()
{
    if (master_ < 0)
        return;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0)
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
    // Returns what has come even after a time-out, so the caller's comparison shows the shortfall.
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
    if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        throw std::runtime_error("answer not written");
}

void TFakeDevice::Vanish()
{
    close(master_);
    master_ = -1;
}

void PumpFor(int milliseconds)
{
    QTest::qWait(milliseconds);
}
