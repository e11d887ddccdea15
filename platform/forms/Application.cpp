#include "forms/Application.h"

#include <QCursor>

#include "forms/Dialogs.h"
#include "rtl/Guard.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    FPreviousHandler = rtl::SetMessageHandler(
        [](rtl::MessageKind kind, const std::string& text) { forms::ShowMessageBox(kind, text); });
}

TApplication::~TApplication()
{
    rtl::SetMessageHandler(std::move(FPreviousHandler));
    forms::SetCursor(forms::crDefault);
}

TApplication* TApplication::Instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        rtl::HandleCurrentException();
        return false;
    }
}

namespace forms {
namespace {

TCursor& ScreenCursor()
{
    static TCursor cursor = crDefault;
    return cursor;
}

} // namespace

void SetCursor(TCursor cursor)
{
    ScreenCursor() = cursor;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (cursor == crDefault) {
        // Setting the hourglass twice replaces the top override cursor, but other code may have
        // stacked more, so the loop pops until none is left. A single restore could leave one
        // showing.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    const QCursor shape(Qt::WaitCursor);
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(shape);
    else
        QApplication::setOverrideCursor(shape);
}

TCursor CurrentCursor() { return ScreenCursor(); }

} // namespace forms
