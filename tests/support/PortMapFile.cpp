/*
 * Writes the COM-number map as an INI file into the temporary directory and points the port
 * mapping at it while the object lives.
 */
#include "PortMapFile.h"

#include <QSettings>

#include "comm/PortMap.h"

namespace testsupport {

TPortMapFile::TPortMapFile(const TEntries& entries)
{
    {
        QSettings settings(QString::fromStdString(Path()), QSettings::IniFormat);
        for (const auto& [number, device] : entries)
            settings.setValue(QStringLiteral("ComPorts/COM%1").arg(number), QString::fromStdString(device));
        // Written out now, so that status() reports a failed write and the file is complete before
        // the mapping is pointed at it.
        settings.sync();
        FWritten = settings.status() == QSettings::NoError;
    }
    SetPortMapFile(Path());
}

TPortMapFile::~TPortMapFile() { SetPortMapFile(""); }

std::string TPortMapFile::Path() const { return TempPath("ports.ini"); }

std::string TPortMapFile::TempPath(const std::string& name) const
{
    return FDir.filePath(QString::fromStdString(name)).toStdString();
}

} // namespace testsupport
