// OstremA's own loads: a saved stream file, which it sends when no image is named, and the
// protection page's stream. What both windows do alike is in tests/loader-common/window.

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "LoadFixture.h"
#include "rtl/SysUtils.h"

using namespace loadtest;

namespace {

// ---------------------------------------------------------------------------------------
// Into the simulated bootloader

TEST_F(SimulatorLoadTest, ASavedStreamFileLoadsTheSame)
{
    WriteFile(Path("image.hex"), ImageRunsAsHex() + coretest::IntelEnd + "\n");
    StartSimulator({});
    window->fedProgramm->SetText(Path("image.hex"));
    window->fedOutput->SetText(Path("out.bin"));
    window->actGenerateStream->trigger();
    ASSERT_TRUE(QFile::exists(Path("out.bin")));

    window->fedProgramm->SetText(QString());
    LoadAndExpectOk();
    EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), ExpectedFlash());
}

TEST_F(SimulatorLoadTest, TheProtectionPageWritesItsOptionByteAndBlockWhateverImageIsNamed)
{
    WriteFile(Path("image.hex"), coretest::IntelRecords(0x8000, coretest::Pattern(64)) + coretest::IntelEnd + "\n");
    Bytes expected(FlashSize, 0xFF);
    const Bytes block = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA7};
    std::copy(block.begin(), block.end(), expected.begin() + 0xFFB0);
    // Temporary unprotection allowed, vectors redirected, no read protection.
    expected[0xFFBF] = 0xBE;

    StartSimulator({});
    window->fedProgramm->SetText(Path("image.hex"));
    window->PageControl1->setCurrentIndex(1);
    window->cbProtectionEnable->setChecked(true);
    window->cbEnableTempUnsec->setChecked(true);
    const char* keys[] = {"12", "34", "56", "78", "9A", "BC", "DE", "F0"};
    for (size_t k = 0; k < 8; ++k)
        window->edKey[k]->setText(QString::fromLatin1(keys[k]));
    LoadAndExpectOk();
    // The option byte and the block share one page; nothing of the image named on the first page.
    EXPECT_EQ(devsim::TSimulatorProcess::ReadFlash(FlashFile()), expected);
}

// ---------------------------------------------------------------------------------------
// Against a device the test plays

TEST_F(DeviceLoadTest, AStreamFileThatCannotBeReadHooksAndSendsNothing)
{
    window->fedProgramm->SetText(QString());
    window->fedOutput->SetText(Path("missing.bin"));
    window->actLoadToDevice->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, Kind::Error);
    EXPECT_EQ(dialogs.Messages[0].Text.rfind("Cannot open file \"" + Path("missing.bin").toStdString() + "\".", 0), 0u)
        << dialogs.Messages[0].Text;
    EXPECT_FALSE(window->ComPort1->Open());
    EXPECT_FALSE(Hooked());
}

TEST_F(DeviceLoadTest, AMissingStreamFileOrAProtectionStreamMeanwhileLeavesTheRunningLoadAlone)
{
    ExpectTheRunningLoadToGoOn({
        {"a stream file that is missing",
         [&] {
             window->fedProgramm->SetText(QString());
             window->fedOutput->SetText(Path("missing.bin"));
             window->actLoadToDevice->trigger();
         },
         {{Kind::Error, EFOpenError(Path("missing.bin").toStdString(), SystemErrorText(ENOENT)).Message(), {}}}},
        {"a protection stream generated",
         [&] {
             window->PageControl1->setCurrentIndex(1);
             window->fedOutput->SetText(Path("protection.bin"));
             window->actGenerateStream->trigger();
             window->PageControl1->setCurrentIndex(0);
         },
         {}},
    });
}

} // namespace
