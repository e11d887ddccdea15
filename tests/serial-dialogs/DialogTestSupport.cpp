#include "DialogTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>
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

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "comm/PortMap.h"

TPtyLink::TPtyLink(uint16_t comNumber, const std::vector<std::pair<uint16_t, std::string>>& extra)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = ::ptsname(master_);
    termios raw{};
    if (::tcgetattr(master_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(master_, TCSANOW, &raw);
    }
    const QString mapFile = dir_.filePath(QStringLiteral("ports.ini"));
    {
        QSettings map(mapFile, QSettings::IniFormat);
        map.setValue(QStringLiteral("ComPorts/COM%1").arg(comNumber), QString::fromStdString(slavePath_));
        for (const auto& [number, path] : extra)
            map.setValue(QStringLiteral("ComPorts/COM%1").arg(number), QString::fromStdString(path));
    }
    SetPortMapFile(mapFile.toStdString());
}

TPtyLink::~TPtyLink()
{
    SetPortMapFile("");
    if (master_ >= 0)
        ::close(master_);
}

void TPtyLink::Send(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(master_, data, size_t(left));
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
}

QByteArray TPtyLink::Receive(int count, int timeoutMs)
{
    QByteArray received;
    PumpUntil(
        [&] {
            char buffer[256];
            ssize_t n;
            while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
                received.append(buffer, int(n));
            return received.size() >= count;
        },
        timeoutMs);
    return received;
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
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
    QObject::connect(poll, &QTimer::timeout, [poll, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && clock->elapsed() <= timeoutMs)
            return;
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
            const QString text = widget->property("text").isValid() ? widget->property("text").toString()
                                                                    : widget->property("title").toString();
            squeezed.push_back((widget->objectName() + QLatin1String(" \"") + text + QLatin1String("\": needs ") +
                                QString::number(needed) + QLatin1String(", has ") + QString::number(widget->width()))
                                   .toStdString());
        }
    }
    return squeezed;
}
