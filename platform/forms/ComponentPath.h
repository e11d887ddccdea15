#pragma once
// Finds a component by a path such as "frmMain.ComPort1": the top-level window of that
// object name, then the first object below it with the next name, and so on.

#include <QObject>
#include <QString>

namespace forms {

// nullptr when any step of the path finds nothing.
QObject* FindComponentByPath(const QString& path);

// Gives a new object its component name and hands it back, so that a form can name what it
// builds where it builds it.
template <class T>
T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace forms
