#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

std::string MessageOf(TTrafficRecorder& recorder, TTraceLogState command)
{
    try {
        recorder.SetState(command);
    } catch (const EFCreateError& e) {
        return e.Message();
    }
    return "";
}

// Appending to a FIFO would wait for a reader, and at exit keep the program from ending.
TEST(TrafficRecorder, WhatIsNoRegularFileIsRefusedByNameWithoutWaiting)
{
    QTemporaryDir dir;
    const std::string fifo = QDir(dir.path()).filePath("COMPORT.TRC").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {fifo, "It is a FIFO (named pipe), not a regular file"},
        {dir.path().toStdString(), "It is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TTrafficRecorder trace;
        trace.SetState(tlOn);
        trace.RecordBytes('T', reinterpret_cast<const uint8_t*>("x"), 1);
        trace.SetName(c.file);
        const std::string refusal = "Cannot create file \"" + c.file + "\". " + c.reason;
        EXPECT_EQ(MessageOf(trace, tlAppend), refusal);
        EXPECT_EQ(MessageOf(trace, tlDump), refusal);
        trace.FlushOnExit();
        EXPECT_EQ(trace.State(), tlOn);
    }
    struct stat st;
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is not replaced";
}

TEST(TrafficRecorder, DumpAndAppendWriteThroughALinkAndKeepTheMode)
{
    QTemporaryDir dir;
    const std::string file = QDir(dir.path()).filePath("trace.trc").toStdString();
    const std::string link = QDir(dir.path()).filePath("COMPORT.TRC").toStdString();
    {
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("trace.trc", link.c_str()), 0);
    TTrafficRecorder trace;
    trace.SetState(tlOn);
    trace.RecordBytes('R', reinterpret_cast<const uint8_t*>("ok"), 2);
    trace.SetName(link);
    trace.SetState(tlDump);
    trace.SetState(tlAppend);
    QFile written(QString::fromStdString(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), "Rx: ok\nRx: ok\n");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
