// OstremB's own loads: its reader's checksum refusal while a load runs. What both windows do
// alike is in tests/loader-common/window.

#include <QAction>

#include <gtest/gtest.h>

#include "LoadFixture.h"

using namespace loadtest;

namespace {

TEST_F(DeviceLoadTest, AnImageWithAWrongChecksumTriedMeanwhileLeavesTheRunningLoadAlone)
{
    WriteFile(Path("broken.hex"), ":0400000001020304F0\n");
    ExpectTheRunningLoadToGoOn({
        {"an image with a wrong checksum",
         [&] {
             window->fedProgramm->SetText(Path("broken.hex"));
             window->actLoadToDevice->trigger();
         },
         {{Kind::Error,
           "Wrong checksum! Line 1 of the image file \"" + Path("broken.hex").toStdString() +
               "\": the bytes add up to 0xFE, not 0",
           {}}}},
    });
}

} // namespace
