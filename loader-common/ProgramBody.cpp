#include "loader-common/ProgramBody.h"

#include <QDir>

QString MainSettingsFileName(const QString& programPath)
{
    const QString path = QDir::fromNativeSeparators(programPath);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString directory = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return directory + (dot >= 0 ? name.left(dot) : name) + QLatin1String(".ini");
}
