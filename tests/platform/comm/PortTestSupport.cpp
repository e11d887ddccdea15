#include "PortTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

#include "EventPump.h"

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::PumpEventsUntil(condition, timeoutMs, 1);
}

void PumpFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

TPseudoTerminal::TPseudoTerminal()
{
    if (!FMaster.Ready())
        throw std::runtime_error("no pseudo-terminal");
}

void TPseudoTerminal::Send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FMaster.Fd(), bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (errno != EAGAIN)
            throw std::runtime_error("pty write failed");
    }
}

std::vector<uint8_t> TPseudoTerminal::ReadAvailable()
{
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(FMaster.Fd(), buf, sizeof buf);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::string ReadWholeFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}
