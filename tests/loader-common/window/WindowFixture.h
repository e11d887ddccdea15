#pragma once
// The fixtures of the window tests, for the suite over both main windows and for each
// program's own tests: a window whose settings file lies in a directory of the test's own,
// and one with a configuration, an image and an output file named, ready to build.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "EventPump.h"
#include "ImageText.h"
#include "LoaderTestNames.h"
#include "WindowTestSupport.h"
#include "WindowTraits.h"
#include "forms/Application.h"
#include "rtl/Random.h"

namespace windowtest {

using namespace loadertest;

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 2000)
{
    return testsupport::QWaitUntil(condition, milliseconds, 5);
}

inline QByteArray Text(const std::string& text) { return QByteArray::fromStdString(text); }

inline const QByteArray KeyedConfig = "PAGE_SIZE = 128\r\nMEM_SIZE=65536\r\n"
                                      "KEY1=0123456789ABCDEF0123456789ABCDEF0123\r\n"
                                      "INITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\r\n"
                                      "SIGNATURE=A1B2C3D4\r\n";

// Two runs with a gap, the first not on a page boundary.
inline QByteArray TwoRunImage()
{
    return Text(coretest::IntelRecords(0x1F0, coretest::Pattern(300, 1)) +
                coretest::IntelRecords(0x600, coretest::Pattern(40, 2)) + coretest::IntelEnd + "\n");
}

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override { forms::SetCursor(forms::crDefault); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString SettingsFile() const { return Path(QString(TProgram::Name) + ".ini"); }
    std::unique_ptr<TfrmMain> NewWindow() { return std::make_unique<TfrmMain>(programPath); }
    // Shown, with DelayedInit done.
    std::unique_ptr<TfrmMain> ShownWindow()
    {
        auto window = NewWindow();
        window->show();
        EXPECT_TRUE(WaitFor([&] { return !window->StatusBar->PanelText(0).isEmpty(); }));
        return window;
    }

    QTemporaryDir dir;
    QString programPath = dir.filePath(TProgram::Name);
    TDialogRecorder dialogs;
};

class GenerateTest : public WindowTest {
protected:
    void SetUp() override
    {
        WriteFile(Path("device.cfg"), KeyedConfig);
        WriteFile(Path("image.hex"), TwoRunImage());
        window = ShownWindow();
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedProgramm->SetText(Path("image.hex"));
        window->fedOutput->SetText(Path("out.bin"));
    }

    // The bytes the core builds from device.cfg, the image and the window's option boxes,
    // from the pseudo-random generator's start state, as Generate() builds them.
    std::vector<uint8_t> ExpectedStream(const QString& image)
    {
        rtl::ResetRandom();
        return TProgram::BuildStream(Path("device.cfg"), image, *window);
    }
    std::vector<uint8_t> ExpectedStream() { return ExpectedStream(Path("image.hex")); }

    void Generate()
    {
        rtl::ResetRandom();
        window->actGenerateStream->trigger();
    }

    // A user switches between two devices' configurations: the second device's stream is the
    // one a window that has built nothing before gives, whatever the first file held
    // (device.cfg gives an initial vector, other.cfg none). choose sets up each window for
    // the kind of stream built.
    void ExpectAStreamOfItsOwnFilesOnly(const std::function<void(TfrmMain&)>& choose)
    {
        WriteFile(Path("other.cfg"),
                  "PAGE_SIZE=64\r\nMEM_SIZE=1\r\nKEY1=FEDCBA9876543210FEDCBA9876543210FEDC\r\n"
                  "SIGNATURE=0A0B0C0D\r\n");
        choose(*window);
        window->fedConfiguration->SetText(Path("device.cfg"));
        Generate();
        window->fedConfiguration->SetText(Path("other.cfg"));
        Generate();

        auto first = ShownWindow();
        choose(*first);
        first->fedConfiguration->SetText(Path("other.cfg"));
        first->fedProgramm->SetText(Path("image.hex"));
        first->fedOutput->SetText(Path("first.bin"));
        rtl::ResetRandom();
        first->actGenerateStream->trigger();
        EXPECT_EQ(ReadFile(Path("out.bin")), ReadFile(Path("first.bin")));
        EXPECT_EQ(dialogs.Messages, Messages{});
    }

    // A build that stops: its text in a box, shown while the hourglass is up for the plain
    // box and after it for an error box, the output file as it was, no stream held.
    struct TFailedBuild {
        const char* Name;
        QByteArray Config; // empty: no configuration named; "<none>": one that does not exist
        QByteArray Image;  // empty: an image that does not exist
        Messages Expected;
        const char* ImageName = "case.hex";
    };
    void ExpectTheBuildToFail(TfrmMain& w, const TFailedBuild& c)
    {
        if (c.Config.isEmpty())
            w.fedConfiguration->SetText(QString());
        else if (c.Config == "<none>")
            w.fedConfiguration->SetText(Path("missing.cfg"));
        else {
            WriteFile(Path("bad.cfg"), c.Config);
            w.fedConfiguration->SetText(Path("bad.cfg"));
        }
        if (c.Image.isEmpty())
            w.fedProgramm->SetText(Path("none.hex"));
        else {
            WriteFile(Path(c.ImageName), c.Image);
            w.fedProgramm->SetText(Path(c.ImageName));
        }
        const QByteArray kept = AsBytes(coretest::Pattern(700, 9));
        w.fedOutput->SetText(Path("kept.bin"));
        WriteFile(Path("kept.bin"), kept);
        dialogs.Messages.clear();
        std::vector<forms::TCursor> cursorsSeen;
        dialogs.OnMessage = [&](const TDialogRecorder::TMessage&) { cursorsSeen.push_back(forms::CurrentCursor()); };

        w.actGenerateStream->trigger();
        dialogs.OnMessage = nullptr;
        EXPECT_EQ(dialogs.Messages, c.Expected);
        EXPECT_EQ(ReadFile(Path("kept.bin")), kept);
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
        ASSERT_EQ(cursorsSeen.size(), 1u);
        EXPECT_EQ(cursorsSeen[0], c.Expected[0].Kind == Kind::Plain ? forms::crHourGlass : forms::crDefault);
        EXPECT_EQ(w.Stream(), nullptr) << "no stream is held from a build that stopped";
    }

    std::unique_ptr<TfrmMain> window;
};

} // namespace windowtest
