// Saves OstremA's main window, both pages, as ostrema-page1.png and ostrema-page2.png.
#include <QTabWidget>

#include "WindowPictures.h"
#include "loader-a/main.h"

int main(int argc, char** argv)
{
    return screenshot::RunWindowPictures(argc, argv, "OstremA", [](const QString& programPath, const QDir& output) {
        TfrmMain window(programPath);
        window.show();
        if (!screenshot::WaitForStart([&] { return window.HexFile() != nullptr; }))
            return false;
        if (!screenshot::SavePicture(window, output, "ostrema-page1.png"))
            return false;
        window.PageControl1->setCurrentIndex(1);
        return screenshot::SavePicture(window, output, "ostrema-page2.png");
    });
}
