#include "OffscreenRun.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace offscreen {

void PrepareRun()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The dialogs keep their placement in the user's configuration folder: use a scratch one.
    static QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // The offscreen platform cannot pass size hints on and says so for every window.
    static const QtMessageHandler defaultHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            defaultHandler(type, context, message);
    });
}

} // namespace offscreen
