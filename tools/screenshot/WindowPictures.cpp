#include "WindowPictures.h"

#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>

#include "OffscreenRun.h"
#include "forms/Application.h"
#include "forms/DialogRecorder.h"

namespace screenshot {

namespace {

// Far more than a start takes, even on a busy machine.
constexpr int StartTimeoutMs = 10000;

} // namespace

int RunWindowPictures(int argc, char** argv, const QString& programName,
                      const std::function<bool(const QString& programPath, const QDir& output)>& draw)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    offscreen::PrepareRun();
    TApplication application(argc, argv);
    application.SetTitle("Ostrem");
    const forms::TDialogRecorder dialogs;
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir programFolder;
    return draw(programFolder.filePath(programName), output) ? 0 : 1;
}

bool WaitForStart(const std::function<bool()>& started)
{
    if (QTest::qWaitFor(started, StartTimeoutMs))
        return true;
    std::fprintf(stderr, "The window did not finish its start within %d ms\n", StartTimeoutMs);
    return false;
}

bool SavePicture(QWidget& widget, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (widget.grab().save(path, "PNG"))
        return true;
    std::fprintf(stderr, "Cannot save %s\n", qPrintable(path));
    return false;
}

} // namespace screenshot
