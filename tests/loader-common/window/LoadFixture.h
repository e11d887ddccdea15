#pragma once
// The fixtures of the load tests, for the suite over both main windows and for each
// program's own tests: the real window with its settings file in a directory of the test's
// own, COM7 pointed at the device and COM8 at nothing through the file's [ComPorts] section,
// and at the far end the simulated bootloader or a device the test plays.

#include <QAction>
#include <QCheckBox>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "ImageText.h"
#include "LoaderTestNames.h"
#include "WindowTestSupport.h"
#include "WindowTraits.h"
#include "forms/Application.h"
#include "rtl/Random.h"
#include "tools/devsim/SimulatorProcess.h"

namespace loadtest {

using namespace loadertest;
using windowtest::ReadFile;
using windowtest::WriteFile;

constexpr size_t FlashSize = 65536;
inline const std::string MissingDevice = "/nonexistent/ostrem-port";

inline const std::string KeyedConfig = "PAGE_SIZE=128\nMEM_SIZE=65536\n"
                                       "KEY1=0123456789ABCDEF0123456789ABCDEF0123\n"
                                       "KEY2=0F1E2D3C4B5A69788F\n"
                                       "INITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\n"
                                       "SIGNATURE=A1B2C3D4\n";

// The packets of a stream, each with its two length bytes; a packet cut short is kept as cut.
inline std::vector<Bytes> Packets(const Bytes& stream)
{
    std::vector<Bytes> packets;
    for (size_t at = 0; at + 2 <= stream.size();) {
        const size_t end = std::min(stream.size(), at + 2 + size_t(stream[at] << 8 | stream[at + 1]));
        packets.emplace_back(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(end));
        at = end;
    }
    return packets;
}

// The second panel's count once the first `count` packets have gone out.
inline std::string BytesSent(const std::vector<Bytes>& packets, size_t count)
{
    size_t bytes = 0;
    for (size_t k = 0; k < count; ++k)
        bytes += packets[k].size();
    return std::to_string(bytes);
}

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(Path("device.cfg"), KeyedConfig); }
    void TearDown() override
    {
        window.reset();
        forms::SetCursor(forms::crDefault);
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void OpenWindow(const std::string& devicePath)
    {
        window.reset();
        WriteFile(Path(TProgram::Name) + ".ini",
                  "[ComPorts]\nCOM7=" + devicePath + "\nCOM8=" + MissingDevice +
                      "\n[TfrmMain]\nComPort1.ComNumber=7\n");
        window = std::make_unique<TfrmMain>(Path(TProgram::Name));
        window->show();
        ASSERT_TRUE(PumpUntil([&] { return !Panel(0).empty(); }));
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedOutput->SetText(Path("out.bin"));
    }

    // Loads what the window builds from its files and check boxes, from the pseudo-random
    // generator's start state.
    void Load()
    {
        rtl::ResetRandom();
        window->actLoadToDevice->trigger();
    }
    // The stream that Load() sends of image.hex.
    Bytes BuiltStream()
    {
        rtl::ResetRandom();
        return TProgram::BuildStream(Path("device.cfg"), Path("image.hex"), *window);
    }
    // A stream of any bytes, loaded through the window.
    void LoadStream(const Bytes& stream) { TProgram::LoadStream(*window, Path("stream.bin"), stream); }

    std::string Panel(int index) const { return window->StatusBar->PanelText(index).toStdString(); }
    bool Hooked() const { return bool(window->ComPort1->OnTriggerAvail); }
    bool Finished() const { return Panel(1) == "Ok!" || !dialogs.Messages.empty(); }
    void DrainInput()
    {
        while (window->ComPort1->InputCount() > 0)
            window->ComPort1->ReadPortChar();
    }

    QTemporaryDir dir;
    TDialogRecorder dialogs;
    std::unique_ptr<TfrmMain> window;
};

// ---------------------------------------------------------------------------------------
// Whole images into the simulated bootloader

class SimulatorLoadTest : public LoadTest {
protected:
    void StartSimulator(std::vector<std::string> options)
    {
        options.insert(options.end(), {"--config", Path("device.cfg").toStdString(), "--flash-out", FlashFile()});
        if (TProgram::SimulatorSpeaksFormatB)
            options = devsim::TSimulatorProcess::FormatB(std::move(options), FlashSize);
        simulator = std::make_unique<devsim::TSimulatorProcess>(options);
        OpenWindow(simulator->DevicePath());
    }

    std::string FlashFile() const { return Path("flash.bin").toStdString(); }

    void LoadAndExpectOk()
    {
        Load();
        ASSERT_TRUE(PumpUntil([&] { return Finished(); }, 20000));
        EXPECT_EQ(Panel(1), "Ok!");
        EXPECT_EQ(dialogs.Messages, Messages{});
        EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    }

    std::unique_ptr<devsim::TSimulatorProcess> simulator;
};

// Two runs with a gap between them, neither on a page boundary.
struct TRun {
    uint32_t Address;
    Bytes Data;
};
inline const TRun ImageRuns[] = {{0x1030, coretest::Pattern(300, 1)}, {0x1405, coretest::Pattern(100, 2)}};

inline std::string ImageRunsAsHex()
{
    std::string hex;
    for (const TRun& run : ImageRuns)
        hex += coretest::IntelRecords(run.Address, run.Data);
    return hex;
}

inline std::string ImageRunsAsSRecords()
{
    std::string srec;
    for (const TRun& run : ImageRuns)
        srec += coretest::SRecords(run.Address, run.Data);
    return srec;
}

inline Bytes ExpectedFlash()
{
    Bytes flash(FlashSize, 0xFF);
    for (const TRun& run : ImageRuns)
        std::copy(run.Data.begin(), run.Data.end(), flash.begin() + run.Address);
    return flash;
}

// ---------------------------------------------------------------------------------------
// Every way a load ends, against a device the test plays

class DeviceLoadTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        // 16 bytes inside one page, built with the erase unchecked.
        WriteFile(Path("image.hex"), coretest::IntelRecords(0x1F0, coretest::Pattern(16, 5)) + coretest::IntelEnd);
        OpenWindow(device.SlavePath());
        ResetInputs();
        packets = Packets(BuiltStream());
    }

    // The files named and the check boxes as SetUp leaves them.
    void ResetInputs()
    {
        window->fedConfiguration->SetText(Path("device.cfg"));
        window->fedProgramm->SetText(Path("image.hex"));
        window->fedOutput->SetText(Path("out.bin"));
        for (const windowtest::TOptionBox& box : TProgram::OptionBoxes())
            box.In(*window)->setChecked(box.Design);
        window->cbErase->setChecked(false);
    }

    struct TMeanwhile {
        const char* Name;
        // Tried while the load waits for its first answer.
        std::function<void()> Try;
        Messages Shown;
    };
    // Each try shows what its row says, and the load it was made under sends the rest of its
    // stream and ends with "Ok!".
    void ExpectTheRunningLoadToGoOn(const std::vector<TMeanwhile>& cases)
    {
        for (const TMeanwhile& c : cases) {
            SCOPED_TRACE(c.Name);
            dialogs.Messages.clear();
            ResetInputs();
            Load();
            ASSERT_EQ(device.Take(packets[0].size()), packets[0]);
            c.Try();
            EXPECT_EQ(dialogs.Messages, c.Shown);
            EXPECT_TRUE(window->Timer1->Enabled());

            dialogs.Messages.clear();
            for (size_t k = 1; k < packets.size(); ++k) {
                device.Answer({Ack});
                EXPECT_EQ(device.Take(packets[k].size()), packets[k]) << "the rest of the stream goes out";
                EXPECT_EQ(Panel(1), BytesSent(packets, k + 1));
            }
            device.Answer({Ack});
            ASSERT_TRUE(PumpUntil([&] { return Panel(1) == "Ok!"; }));
            EXPECT_EQ(dialogs.Messages, Messages{});
        }
    }

    TFakeDevice device;
    // The packets of the stream Load() sends.
    std::vector<Bytes> packets;
};

} // namespace loadtest
