#pragma once
// Finds a component by a path such as "frmMain.ComPort1": the top-level window of that
// object name, then the first object below it with the next name, and so on.

#include <QObject>
#include <QString>

namespace forms {

// nullptr when any step of the path finds nothing.
QObject* FindComponentByPath(const QString& path);

} // namespace forms
