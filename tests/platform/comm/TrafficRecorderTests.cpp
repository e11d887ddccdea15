/*
 * Checks how recorded bytes become text, first through the plain rendering function and then
 * through a recorder that joins bytes into lines by direction. The last test makes a dump fail and
 * checks that both the state and the recorded bytes survive.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/TrafficRecorder.h"

namespace {

struct RenderCase {
    bool hex;
    bool allHex;
    std::string expected;
};

TEST(RenderBytes, HexFlagsDecideHowBytesAreShown)
{
    // The explicit length states all seven bytes, the last being 0xFF. With hex alone, "<" itself
    // becomes <3C>, so it cannot be confused with an escape.
    const std::string bytes("A<\r\x7F~ \xFF", 7);
    const RenderCase cases[] = {
        {true, false, "A<3C><0D><7F>~ <FF>"},
        {false, false, "A<..~ ."},
        {true, true, "41 3C 0D 7F 7E 20 FF"},
        {false, true, "41 3C 0D 7F 7E 20 FF"},
    };
    for (const RenderCase& c : cases)
        EXPECT_EQ(RenderBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), c.hex, c.allHex),
                  c.expected)
            << "hex " << c.hex << " allHex " << c.allHex;
}

TEST(TrafficRecorder, TraceLinesFollowDirectionAndBreakAt32Bytes)
{
    TTrafficRecorder trace;
    trace.SetState(tlOn);
    // 40 bytes give one line of 32 and one of 8; the two separate "r" records share a line.
    const std::string sent(40, 's');
    trace.RecordBytes('T', reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
    trace.RecordBytes('R', reinterpret_cast<const uint8_t*>("r"), 1);
    trace.RecordBytes('R', reinterpret_cast<const uint8_t*>("r"), 1);
    EXPECT_EQ(trace.Render(), "Tx: " + std::string(32, 's') + "\nTx: ssssssss\nRx: rr\n");
}

TEST(TrafficRecorder, DumpToAnUnwritablePlaceRaisesAndKeepsTheState)
{
    TTrafficRecorder trace;
    trace.SetState(tlOn);
    trace.RecordBytes('T', reinterpret_cast<const uint8_t*>("x"), 1);
    for (const char* name : {"", "/nonexistent-dir/trace.trc"}) {
        trace.SetName(name);
        EXPECT_THROW(trace.SetState(tlDump), EFCreateError) << name;
        EXPECT_THROW(trace.SetState(tlAppend), EFCreateError) << name;
        EXPECT_EQ(trace.State(), tlOn);
    }
    EXPECT_EQ(trace.Render(), "Tx: x\n");
}

} // namespace
