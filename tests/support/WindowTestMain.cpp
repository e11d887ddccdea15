/*
 * File helpers for the window tests, and the main program, which prepares the offscreen run,
 * creates the application object and then runs the tests.
 */
#include "WindowTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include "OffscreenRun.h"
#include "forms/Application.h"

namespace windowtest {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this function; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // An empty file gives an empty array, which stays distinct from an unreadable one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray AsBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

} // namespace windowtest

int main(int argc, char** argv)
{
    offscreen::PrepareRun();
    TApplication application(argc, argv);
    application.SetTitle("Ostrem");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
