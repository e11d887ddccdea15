#pragma once
// A pseudo-terminal standing in for a device: a TComPort opens the slave through a COM
// number mapped to it, the test reads and writes the master.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

class TPtyPair {
public:
    // Maps COM `comNumber` to the slave through a port-map file in a temporary directory.
    explicit TPtyPair(uint16_t comNumber);
    ~TPtyPair();
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    bool Ready() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }

    void WriteToPort(const QByteArray& bytes);
    // Reads what the port sent until `count` bytes have come or the time is up, running
    // the event loop meanwhile.
    QByteArray ReadFromPort(int count, int timeoutMs = 2000);

private:
    int master_ = -1;
    std::string slavePath_;
    QTemporaryDir dir_;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = 2000);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class Condition>
bool WaitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
