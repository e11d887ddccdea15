/*
 * Walks a dotted path down the object tree, taking the first match at each step without going back
 * to try another.
 */
#include "forms/ComponentPath.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace forms {

QObject* FindComponentByPath(const QString& path)
{
    const QStringList names = path.split(QLatin1Char('.'));
    if (names.isEmpty() || names.first().isEmpty())
        return nullptr;
    QObject* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == names.first()) {
            found = window;
            break;
        }
    }
    // Index 0 was the window, so a path of one name returns the window itself.
    for (int i = 1; found && i < names.size(); ++i)
        found = found->findChild<QObject*>(names[i], Qt::FindChildrenRecursively);
    return found;
}

} // namespace forms
