/*
 * Joins a pseudo-terminal with a COM-number map that names its slave, so that port code opens the
 * slave by number while the test writes and reads at the master.
 */
#include "PtyLink.h"

#include <unistd.h>

#include "EventPump.h"

namespace testsupport {

TPtyLink::TPtyLink(uint16_t comNumber, const TPortMapFile::TEntries& extra) : FMaster(TPtyLine::Raw)
{
    // Without a terminal there is no slave to map: FMap stays empty.
    if (!FMaster.Ready())
        return;
    TPortMapFile::TEntries entries{{comNumber, FMaster.SlavePath()}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    FMap.emplace(entries);
}

QString TPtyLink::TempFile(const QString& name) const
{
    return FMap ? QString::fromStdString(FMap->TempPath(name.toStdString())) : QString();
}

void TPtyLink::Send(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(FMaster.Fd(), data, size_t(left));
        // The master does not block, so a full line ends the loop and the remaining bytes are
        // dropped.
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
}

QByteArray TPtyLink::Receive(int count, int timeoutMs)
{
    QByteArray received;
    PumpEventsUntil(
        [&] {
            char buffer[256];
            ssize_t n;
            // Takes everything at hand, so the result may exceed count.
            while ((n = ::read(FMaster.Fd(), buffer, sizeof buffer)) > 0)
                received.append(buffer, qsizetype(n));
            return received.size() >= count;
        },
        timeoutMs, 2);
    return received;
}

} // namespace testsupport
