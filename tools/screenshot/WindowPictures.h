#pragma once
// What both screenshot programs share: an offscreen application that starts a main window as
// a fresh installation would, and saving what a widget shows.

#include <QDir>
#include <QString>
#include <QWidget>

#include <functional>

namespace screenshot {

// Runs draw in an offscreen application with a scratch configuration folder and every box
// recorded instead of shown. draw gets the path of a program named programName in a scratch
// folder, so that the window finds no settings file, and the output folder named on the
// command line. Returns the exit code: 0 when draw succeeded, 2 on a wrong command line.
int RunWindowPictures(int argc, char** argv, const QString& programName,
                      const std::function<bool(const QString& programPath, const QDir& output)>& draw);

// Runs the event loop until the window's work after its first showing is done.
bool WaitForStart(const std::function<bool()>& started);

// Saves what the widget shows as the PNG file name in folder; says on stderr when it cannot.
bool SavePicture(QWidget& widget, const QDir& folder, const QString& name);

} // namespace screenshot
