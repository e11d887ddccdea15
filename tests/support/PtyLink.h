#pragma once
// A pseudo-terminal in place of a serial device: a COM number names its slave through a
// temporary [ComPorts] file, the test talks at the master end.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "PortMapFile.h"
#include "PtyMaster.h"

namespace testsupport {

class TPtyLink {
public:
    // COM comNumber names the slave; each extra entry maps a further COM number to a path.
    explicit TPtyLink(uint16_t comNumber, const TPortMapFile::TEntries& extra = {});

    bool Ready() const { return FMaster.Ready(); }
    const std::string& SlavePath() const { return FMaster.SlavePath(); }
    // A file name inside the link's temporary directory; "" when it is not Ready().
    QString TempFile(const QString& name) const;

    // The far end sends these bytes to the port.
    void Send(const QByteArray& bytes);
    // What the port has sent, waiting (with the event loop running) until `count` bytes
    // have come or the time is up.
    QByteArray Receive(int count, int timeoutMs = 3000);

private:
    TPtyMaster FMaster;
    // Declared after the master, so the mapping is dropped before the master closes.
    std::optional<TPortMapFile> FMap;
};

} // namespace testsupport
