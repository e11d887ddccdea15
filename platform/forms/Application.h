#pragma once
// The application object: the default exception handling for every event, the real
// message boxes behind rtl::ShowMessage/ShowError, the title, and the screen cursor.

#include <QApplication>
#include <QString>

#include "rtl/Dialogs.h"

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The program's name for the user; message boxes carry it as their caption.
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }

    // The application object of this run; nullptr when none (or another kind) exists.
    static TApplication* Instance();

    // An exception that leaves an event handler is shown here and goes no further.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString FTitle;
    rtl::MessageHandler FPreviousHandler;
};

namespace forms {

enum TCursor { crDefault, crHourGlass };

// The screen cursor for the whole application (an override cursor while not crDefault).
void SetCursor(TCursor cursor);
TCursor CurrentCursor();

} // namespace forms
