#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "forms/Application.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The dialogs' default ".INI" file goes to the user's configuration folder: keep the
    // tests' own out of the real one.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Ostrem"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
