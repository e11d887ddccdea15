/*
 * Checks how files are saved and opened for writing on a real file system: through links, over
 * files with their own mode, owner or second name, and against folders, pipes and devices. A
 * failed save must leave the old content, and a file with several hard links is rewritten in place
 * so that its names stay together. Refusals are compared as text, through helpers that return the
 * message of the raised EFCreateError, or an empty string for success. The case about missing
 * permission uses a child process with a normal user's rights, since root may write anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/Files.h"
#include "rtl/SysUtils.h"
#include "RtlTestSupport.h"

using rtltest::ReadAll;
using rtltest::ScopedTempDir;
using rtltest::WriteText;

namespace {

void Save(const std::string& path, const std::string& text)
{
    WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Append(const std::string& path, const std::string& text)
{
    AppendFileBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Follows links, unlike IsLink. The result of the call is not checked, but the structure starts
// zeroed, so a missing file shows mode 0 rather than chance values.
struct stat StatOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The message of the EFCreateError the action raises; "" when it raises none.
template <class Action>
std::string CreateErrorOf(Action action)
{
    // Other exception types pass through and fail the test, so an empty result means that the
    // action ended normally.
    try {
        action();
    } catch (const EFCreateError& e) {
        return e.Message();
    }
    return "";
}

// A file name in the test's folder and the reason it is refused for.
struct RefusalCase {
    const char* name;
    const char* reason;
};

// The path is the one the caller passed: for a link the message names the link, not its target.
std::string Refusal(const std::string& path, const std::string& reason)
{
    return "Cannot create file \"" + path + "\". " + reason;
}

TEST(HonestSave, FollowsLinksToTheFileTheyName)
{
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.Path("links").c_str(), 0755), 0);
    WriteText(dir.Path("real/out.bin"), "old");
    ASSERT_EQ(::chmod(dir.Path("real/out.bin").c_str(), 0640), 0);
    // A relative link is resolved from the folder it lies in, here links/, not from the working
    // directory. The chain goes through this one, and the dangling link names a file that the save
    // has to create.
    ASSERT_EQ(::symlink("../real/out.bin", dir.Path("links/direct").c_str()), 0);
    ASSERT_EQ(::symlink("direct", dir.Path("links/chain").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path("real/new.bin").c_str(), dir.Path("links/dangling").c_str()), 0);
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"links/direct", "real/out.bin"},
        {"links/chain", "real/out.bin"},
        {"links/dangling", "real/new.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        Save(dir.Path(c.link), std::string("through ") + c.link);
        EXPECT_TRUE(IsLink(dir.Path(c.link))) << "the link stays a link";
        EXPECT_EQ(ReadAll(dir.Path(c.target)), std::string("through ") + c.link);
    }
    EXPECT_EQ(StatOf(dir.Path("real/out.bin")).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Entries("links").size(), 3u) << "nothing written beside the links";
    EXPECT_EQ(dir.Entries("real").size(), 2u) << "no temporary file left beside the targets";
}

TEST(HonestSave, RefusesWhatItMustNotReplace)
{
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.Path("null").c_str()), 0);
    // Two links that name each other never reach a file; the system gives up with the error whose
    // text is expected below.
    ASSERT_EQ(::symlink("loop-b", dir.Path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.Path("loop-b").c_str()), 0);
    const RefusalCase cases[] = {
        {"folder", "It is a directory, not a regular file"},
        {"pipe", "It is a FIFO (named pipe), not a regular file"},
        {"null", "It is a character device, not a regular file"},
        {"loop-a", "Too many levels of symbolic links"},
        {"missing/out.bin", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path(c.name);
        EXPECT_EQ(CreateErrorOf([&] { Save(path, "x"); }), Refusal(path, c.reason));
    }
    EXPECT_TRUE(S_ISDIR(StatOf(dir.Path("folder")).st_mode));
    EXPECT_TRUE(S_ISFIFO(StatOf(dir.Path("pipe")).st_mode));
    EXPECT_EQ(dir.Entries().size(), 5u) << "nothing left behind";
}

// The refusal that matters is the one a normal user gets: root may write any file.
TEST(HonestSave, FileTheUserMayNotWriteIsRefusedAndKept)
{
    ScopedTempDir dir;
    // Anyone may create files here, so a rename over the file would succeed.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string locked = dir.Path("locked.bin");
    WriteText(locked, "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::symlink("locked.bin", dir.Path("link.bin").c_str()), 0);

    std::string report;
    // Checks made in the child would be lost with its memory, so the action returns the messages
    // and the parent compares them. The last save adds nothing when it succeeds, hence a report
    // that ends after the third newline.
    const bool ran = rtltest::RunAsNormalUser(
        [&] {
            std::string r;
            r += CreateErrorOf([&] { Save(locked, "new"); }) + "\n";
            r += CreateErrorOf([&] { Save(dir.Path("link.bin"), "new"); }) + "\n";
            r += CreateErrorOf([&] { Append(locked, "new"); }) + "\n";
            r += CreateErrorOf([&] { Save(dir.Path("own.bin"), "mine"); });
            return r;
        },
        report);
    if (!ran)
        GTEST_SKIP() << "cannot run a child process as a normal user here";
    EXPECT_EQ(report,
              Refusal(locked, "Permission denied") + "\n" + Refusal(dir.Path("link.bin"), "Permission denied") + "\n" +
                  Refusal(locked, "Permission denied") + "\n");
    EXPECT_EQ(ReadAll(locked), "old");
    EXPECT_EQ(StatOf(locked).st_mode & 07777, 0444u);
    EXPECT_TRUE(IsLink(dir.Path("link.bin")));
    EXPECT_EQ(ReadAll(dir.Path("own.bin")), "mine") << "the same user may write a file of its own";
}

TEST(HonestSave, ReplacedFileKeepsModeOwnerAndGroup)
{
    ScopedTempDir dir;
    const std::string path = dir.Path("out.bin");
    WriteText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // As a normal user the file stays with its creator; as root NobodyIds overwrites both
    // variables, which then hold the owner and group the save must preserve.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    // Root can give the file away, and must not take it over by saving it.
    if (::geteuid() == 0 && rtltest::NobodyIds(uid, gid)) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    }
    Save(path, "new");
    const struct stat st = StatOf(path);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);

    // A new file is created with 0666 less the mask: 0666 without 027 leaves 0640. The mask
    // belongs to the whole process, so it is put back at once.
    const mode_t mask = ::umask(027);
    Save(dir.Path("fresh.bin"), "x");
    ::umask(mask);
    EXPECT_EQ(StatOf(dir.Path("fresh.bin")).st_mode & 07777, 0640u) << "a new file gets the usual mode";
}

TEST(HonestSave, HardLinkedFileIsRewrittenInPlace)
{
    ScopedTempDir dir;
    const std::string first = dir.Path("first.bin");
    const std::string second = dir.Path("second.bin");
    WriteText(first, "old content");
    ASSERT_EQ(::chmod(first.c_str(), 0600), 0);
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    // Replacing by rename would give this name a new inode and leave the other name with the old
    // content, so the inode and the link count must stay as they are.
    const ino_t inode = StatOf(first).st_ino;

    // The shorter text comes second: if the file were not cut, the tail of the longer one would
    // remain.
    for (const std::string text : {"a longer new content", "short"}) {
        Save(first, text);
        EXPECT_EQ(ReadAll(second), text) << "every name sees the new content";
        EXPECT_EQ(StatOf(first).st_ino, inode);
        EXPECT_EQ(StatOf(first).st_nlink, 2u);
        EXPECT_EQ(StatOf(first).st_mode & 07777, 0600u);
    }

    // A write that fails part-way puts the old content back.
    std::string message;
    {
        // The 4096 bytes cannot pass the limit of 100, and by then the file may be partly
        // overwritten. The old five bytes fit under the limit, so they can be put back while it
        // still holds.
        rtltest::TFileSizeLimit limit(100);
        message = CreateErrorOf([&] { Save(first, std::string(4096, 'x')); });
    }
    EXPECT_EQ(message, Refusal(first, "File too large"));
    EXPECT_EQ(ReadAll(first), "short");
    EXPECT_EQ(ReadAll(second), "short");
    EXPECT_EQ(dir.Entries().size(), 2u) << "no temporary file left behind";
}

TEST(WriteInPlace, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.Path("lonely.pipe").c_str(), 0600), 0);
    // A FIFO with a reader opens at once: the check after opening must refuse it too.
    ASSERT_EQ(::mkfifo(dir.Path("read.pipe").c_str(), 0600), 0);
    // O_NONBLOCK lets the reading end open without a writer. It stays open through the loop, or
    // this pipe would be no different from the lonely one.
    const int reader = ::open(dir.Path("read.pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::symlink("/dev/null", dir.Path("null").c_str()), 0);
    const RefusalCase cases[] = {
        {"folder", "It is a directory, not a regular file"},
        {"lonely.pipe", "It is a FIFO (named pipe), not a regular file"},
        {"read.pipe", "It is a FIFO (named pipe), not a regular file"},
        {"null", "It is a character device, not a regular file"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // An empty name stands for an empty path; dir.Path("") would give the test's folder
        // instead.
        const std::string path = *c.name ? dir.Path(c.name) : std::string();
        for (const bool append : {true, false}) {
            SCOPED_TRACE(append ? "append" : "overwrite");
            EXPECT_EQ(CreateErrorOf([&] { ::close(OpenFileToWrite(path, append)); }), Refusal(path, c.reason));
        }
    }
    ::close(reader);
}

TEST(WriteInPlace, FollowsLinksAndKeepsTheMode)
{
    ScopedTempDir dir;
    const std::string file = dir.Path("trace.trc");
    WriteText(file, "ab");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("trace.trc", dir.Path("link.trc").c_str()), 0);

    Append(dir.Path("link.trc"), "cd");
    EXPECT_EQ(ReadAll(file), "abcd");
    // False asks for overwriting. The function hands out a plain descriptor, which the caller must
    // close.
    const int fd = OpenFileToWrite(dir.Path("link.trc"), false);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(ReadAll(file), "x") << "overwriting empties the file first";
    EXPECT_TRUE(IsLink(dir.Path("link.trc")));
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);

    Append(dir.Path("new.log"), "n");
    EXPECT_EQ(ReadAll(dir.Path("new.log")), "n") << "a missing file is created";
}

} // namespace
