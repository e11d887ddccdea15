// Saves OstremB's main window as ostremb-window.png.
#include "WindowPictures.h"
#include "loader-b/main.h"

int main(int argc, char** argv)
{
    return screenshot::RunWindowPictures(argc, argv, "OstremB", [](const QString& programPath, const QDir& output) {
        TfrmMain window(programPath);
        window.show();
        // The status bar is filled in by the work after the first showing.
        if (!screenshot::WaitForStart([&] { return !window.StatusBar->PanelText(0).isEmpty(); }))
            return false;
        return screenshot::SavePicture(window, output, "ostremb-window.png");
    });
}
