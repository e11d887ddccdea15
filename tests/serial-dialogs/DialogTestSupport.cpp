/*
 * Helpers that let a dialog test wait and look without blocking. Waiting keeps the event loop
 * turning, modal windows are handled by a timer that fires inside their own loop, and clipped
 * captions come back as text a failed comparison can print.
 */
#include "DialogTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <QPointer>

#include <memory>

#include "EventPump.h"

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::PumpEventsUntil(condition, timeoutMs, 2);
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WhenModalShown(const std::function<void(QWidget*)>& action, int timeoutMs)
{
    auto* poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The poll ends at the first modal window or once the time is up. In the second case the
    // action never runs and nothing is reported, so the caller has to check that it ran.
    QObject::connect(poll, &QTimer::timeout, [poll, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && clock->elapsed() <= timeoutMs)
            return;
        // Stopped before the action, which may pump events itself: a running timer would then
        // start the action a second time.
        poll->stop();
        poll->deleteLater();
        if (!modal)
            return;
        QPointer<QWidget> shown(modal);
        QTimer::singleShot(timeoutMs, [shown] {
            if (shown && shown->isVisible())
                shown->close();
        });
        action(modal);
    });
    poll->start(10);
}

std::vector<std::string> SqueezedWidgets(QWidget* form)
{
    std::vector<std::string> squeezed;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(form))
            continue;
        // A push button whose caption is 40 pixels wide needs 48; the other kinds use their own
        // minimum hint.
        int needed = 0;
        if (auto* button = qobject_cast<QPushButton*>(widget))
            // Push buttons may go below the style's minimum; their caption must still fit.
            needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        else if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget) ||
                 qobject_cast<QRadioButton*>(widget) || qobject_cast<QGroupBox*>(widget))
            needed = widget->minimumSizeHint().width();
        else
            continue;
        if (widget->width() < needed) {
            // A group box keeps its caption in "title" and has no "text" property.
            const QString text = widget->property("text").isValid() ? widget->property("text").toString()
                                                                    : widget->property("title").toString();
            squeezed.push_back((widget->objectName() + QLatin1String(" \"") + text + QLatin1String("\": needs ") +
                                QString::number(needed) + QLatin1String(", has ") + QString::number(widget->width()))
                                   .toStdString());
        }
    }
    return squeezed;
}
