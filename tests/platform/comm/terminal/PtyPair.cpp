/*
 * Opens a pty master, sets its line raw and writes a map file that ties a COM number to the slave.
 * The map must be in place before a port is opened by that number. Afterwards the test exchanges
 * bytes through the master, and reading runs the event loop so that a port in the same thread can
 * send.
 */
#include "PtyPair.h"

#include "comm/PortMap.h"

#include <QFile>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

TPtyPair::TPtyPair(uint16_t comNumber)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        if (master_ >= 0)
            close(master_);
        // Ready() reports this value, and the destructor then does not close the descriptor a
        // second time.
        master_ = -1;
        return;
    }
    // ptsname returns a static buffer that a later call may overwrite, so the path is copied at
    // once.
    slavePath_ = ptsname(master_);
    // The master passes bytes unchanged, as a device's line would.
    termios attributes{};
    if (tcgetattr(master_, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(master_, TCSANOW, &attributes);
    }
    const QString ini = dir_.filePath(QStringLiteral("ports.ini"));
    QFile file(ini);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("[ComPorts]\nCOM" + QByteArray::number(comNumber) + "=" + QByteArray(slavePath_.c_str()) + "\n");
        file.close();
    }
    SetPortMapFile(ini.toStdString());
}

TPtyPair::~TPtyPair()
{
    SetPortMapFile("");
    if (master_ >= 0)
        close(master_);
}

void TPtyPair::WriteToPort(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray TPtyPair::ReadFromPort(int count, int timeoutMs)
{
    QByteArray received;
    WaitFor(
        [&] {
            char buffer[256];
            ssize_t n;
            // The master is non-blocking, so an empty line ends this loop instead of hanging the
            // test. All that is there gets taken, so the result can exceed count; after a timeout
            // it can be shorter.
            while ((n = read(master_, buffer, sizeof buffer)) > 0)
                received.append(buffer, qsizetype(n));
            return received.size() >= count;
        },
        timeoutMs);
    return received;
}
