#include "rtl/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/HugePages.h"
#include "rtl/SysUtils.h"

namespace {

// Why a file that is no regular file is refused.
std::string NotRegularFileReason(mode_t mode)
{
    const char* kind = S_ISDIR(mode) ? "a directory"
        : S_ISFIFO(mode)             ? "a FIFO (named pipe)"
        : S_ISCHR(mode)              ? "a character device"
        : S_ISBLK(mode)              ? "a block device"
        : S_ISSOCK(mode)             ? "a socket"
                                     : "not a regular file";
    return std::string("It is ") + kind + ", not a regular file";
}

// Opens a regular file to read; refuses anything else before reading from it.
int OpenRegularFile(const std::string& fileName, struct stat& st)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw EFOpenError(fileName, SystemErrorText(errno));
    std::string reason;
    if (::fstat(fd, &st) != 0)
        reason = SystemErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        reason = NotRegularFileReason(st.st_mode);
    if (!reason.empty()) {
        ::close(fd);
        throw EFOpenError(fileName, reason);
    }
    return fd;
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// One read, repeated when a signal interrupts it; -1 with errno set when it fails.
ssize_t ReadSome(int fd, void* buffer, size_t count)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, count);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The whole content of a regular file, read into one buffer sized from the file.
template <class Buffer>
Buffer ReadWholeFile(const std::string& fileName)
{
    struct stat st;
    const int fd = OpenRegularFile(fileName, st);
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        throw EFOpenError(fileName, reason);
    };
    Buffer buffer;
    size_t size = 0;
    try {
        // One byte more than the file holds, so that the read that finds the end needs no
        // larger buffer (growing would copy the whole file once more).
        buffer.reserve(static_cast<size_t>(st.st_size) + 1);
        rtl::AdviseHugePages(buffer.data(), buffer.data() + buffer.capacity());
        buffer.resize(static_cast<size_t>(st.st_size) + 1);
        for (;;) {
            // A file that grows while it is read is read to its end.
            if (size == buffer.size())
                buffer.resize(size + size / 2 + 65536);
            const ssize_t n = ReadSome(fd, &buffer[size], buffer.size() - size);
            if (n < 0)
                fail(SystemErrorText(errno));
            if (n == 0)
                break;
            size += static_cast<size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        fail(SystemErrorText(ENOMEM));
    }
    ::close(fd);
    buffer.resize(size);
    return buffer;
}

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& fileName)
{
    return ReadWholeFile<std::vector<uint8_t>>(fileName);
}

std::string ReadFileText(const std::string& fileName) { return ReadWholeFile<std::string>(fileName); }

TFileLineReader::TFileLineReader(const std::string& fileName, size_t blockSize) : FFileName(fileName)
{
    struct stat st;
    FFd = OpenRegularFile(fileName, st);
    FSizeOpened = st.st_size;
    FModifiedOpened = Nanoseconds(st.st_mtim);
    FChangedOpened = Nanoseconds(st.st_ctim);
    FCapacity = std::max<size_t>(blockSize, 1);
    FBuffer = static_cast<char*>(std::malloc(FCapacity));
    if (FBuffer == nullptr) {
        ::close(FFd);
        throw EFOpenError(fileName, SystemErrorText(ENOMEM));
    }
}

TFileLineReader::~TFileLineReader()
{
    std::free(FBuffer);
    ::close(FFd);
}

size_t TFileLineReader::FindLineEnd(size_t from)
{
    if (!FCrKnown || FNextCr < from) {
        const void* cr = std::memchr(FBuffer + from, '\r', FEnd - from);
        FNextCr = cr ? static_cast<size_t>(static_cast<const char*>(cr) - FBuffer) : FEnd;
        FCrKnown = true;
    }
    const void* lf = std::memchr(FBuffer + from, '\n', FNextCr - from);
    return lf ? static_cast<size_t>(static_cast<const char*>(lf) - FBuffer) : FNextCr;
}

bool TFileLineReader::ReadLine(std::string_view& line)
{
    // No line end lies in [FBegin, scanned).
    size_t scanned = FBegin;
    for (;;) {
        const size_t end = FindLineEnd(scanned);
        // A CR that ends what has been read may be the first half of a CR LF.
        if (end < FEnd && (FBuffer[end] == '\n' || end + 1 < FEnd || FAtEnd)) {
            line = std::string_view(FBuffer + FBegin, end - FBegin);
            FBegin = end + 1;
            if (FBuffer[end] == '\r' && FBegin < FEnd && FBuffer[FBegin] == '\n')
                ++FBegin;
            return true;
        }
        if (FAtEnd) {
            if (FBegin == FEnd)
                return false;
            line = std::string_view(FBuffer + FBegin, FEnd - FBegin);
            FBegin = FEnd;
            return true;
        }
        scanned = end - FBegin;
        Fill();
        scanned += FBegin;
    }
}

void TFileLineReader::Fill()
{
    if (FBegin > 0) {
        std::memmove(FBuffer, FBuffer + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    FCrKnown = false;
    if (FEnd == FCapacity) {
        // A line longer than the room: large room grows in place (the system moves its pages
        // instead of copying them), so that the longest line costs about its own size.
        const size_t grown = FCapacity * 2;
        char* buffer = static_cast<char*>(std::realloc(FBuffer, grown));
        if (buffer == nullptr)
            throw EFOpenError(FFileName, SystemErrorText(ENOMEM));
        FBuffer = buffer;
        FCapacity = grown;
    }
    const ssize_t n = ReadSome(FFd, FBuffer + FEnd, FCapacity - FEnd);
    if (n < 0)
        throw EFOpenError(FFileName, SystemErrorText(errno));
    FEnd += static_cast<size_t>(n);
    FBytesRead += n;
    if (n > 0)
        return;
    FAtEnd = true;
    // Lines of a file that another program is writing or cutting would be a mixture of two.
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        throw EFOpenError(FFileName, SystemErrorText(errno));
    if (st.st_size != FSizeOpened || FBytesRead != FSizeOpened)
        throw EFOpenError(FFileName,
                          "It changed while it was read: " + IntToStr(FSizeOpened) + " bytes when opened, " +
                              IntToStr(FBytesRead) + " read, " + IntToStr(st.st_size) + " now");
    if (Nanoseconds(st.st_mtim) != FModifiedOpened || Nanoseconds(st.st_ctim) != FChangedOpened)
        throw EFOpenError(FFileName, "It changed while it was read");
}

namespace {

// Writes everything, going on after interrupted or partial writes; false with errno set.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name finally stands for: a chain of symbolic links is followed to its end, a
// dangling link to the file it names. The system resolves the directories on the way.
std::string FollowLinks(const std::string& fileName)
{
    // The system's own limit for a chain of links.
    constexpr int MaxLinks = 40;
    std::string path = fileName;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (links == MaxLinks)
            throw EFCreateError(fileName, SystemErrorText(ELOOP));
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n;
        while ((n = ::readlink(path.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<size_t>(n) == target.size())
            target.resize(target.size() * 2);
        if (n < 0)
            throw EFCreateError(fileName, SystemErrorText(errno));
        std::string next(target.data(), static_cast<size_t>(n));
        path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
    }
}

// An existing file, refused before anything is written when it is no regular file or the
// user may not write it (a rename would replace it all the same).
void CheckWritable(const std::string& fileName, const std::string& target, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        throw EFCreateError(fileName, NotRegularFileReason(st.st_mode));
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(fileName, SystemErrorText(errno));
}

// A file with other names (hard links) is rewritten in place, so that every name sees the
// new content; renaming over it would leave the other names with the old one. A failed
// write puts the old content back.
void WriteInPlace(const std::string& fileName, const std::string& target, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> old;
    bool haveOld = true;
    try {
        old = ReadFileBytes(target);
    } catch (const EFOpenError&) {
        haveOld = false;
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw EFCreateError(fileName, SystemErrorText(errno));
    auto refuse = [&](const std::string& reason) {
        ::close(fd);
        throw EFCreateError(fileName, reason);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        refuse(SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        refuse(NotRegularFileReason(st.st_mode));
    if (WriteAll(fd, data, size) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0) {
        if (::close(fd) != 0)
            throw EFCreateError(fileName, SystemErrorText(errno));
        return;
    }
    const int err = errno;
    if (haveOld && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, old.data(), old.size()))
        ::ftruncate(fd, static_cast<off_t>(old.size()));
    ::close(fd);
    throw EFCreateError(fileName, SystemErrorText(err));
}

} // namespace

void WriteFileAtomically(const std::string& fileName, const uint8_t* data, size_t size)
{
    if (fileName.empty())
        throw EFCreateError(fileName, SystemErrorText(ENOENT));
    const std::string target = FollowLinks(fileName);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw EFCreateError(fileName, SystemErrorText(errno));
    if (exists) {
        CheckWritable(fileName, target, old);
        if (old.st_nlink > 1) {
            WriteInPlace(fileName, target, data, size);
            return;
        }
    }

    // The temporary file goes beside the target, so that the rename stays on its file system;
    // its name is kept short enough to be a valid name whatever the target's length.
    const std::string directory = DirectoryOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = directory + "/" + base.substr(0, 200) + ".tmp-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EFCreateError(fileName, SystemErrorText(errno));
    auto fail = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(pattern.c_str());
        throw EFCreateError(fileName, SystemErrorText(err));
    };
    if (!WriteAll(fd, data, size) || ::fsync(fd) != 0)
        fail(errno);
    // The new file keeps the old one's mode, and its owner and group as far as the user may
    // give them (the owner first: changing it clears the set-id bits).
    mode_t mode;
    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(errno);
    if (::rename(pattern.c_str(), target.c_str()) != 0)
        fail(errno);
    // The rename itself lasts only once the directory is on disk; a failure here loses nothing.
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

int OpenFileToWrite(const std::string& fileName, bool append)
{
    if (fileName.empty())
        throw EFCreateError(fileName, SystemErrorText(ENOENT));
    struct stat st;
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EFCreateError(fileName, NotRegularFileReason(st.st_mode));
    // Non-blocking, so that a FIFO put there meanwhile is refused instead of waited on.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0),
                    0666);
    if (fd < 0)
        throw EFCreateError(fileName, SystemErrorText(errno));
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        throw EFCreateError(fileName, reason);
    };
    if (::fstat(fd, &st) != 0)
        fail(SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        fail(NotRegularFileReason(st.st_mode));
    // Emptied only now, once it is known to be a regular file.
    if (!append && ::ftruncate(fd, 0) != 0)
        fail(SystemErrorText(errno));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(SystemErrorText(errno));
    return fd;
}

void AppendFileBytes(const std::string& fileName, const uint8_t* data, size_t size)
{
    const int fd = OpenFileToWrite(fileName, true);
    if (!WriteAll(fd, data, size)) {
        const int err = errno;
        ::close(fd);
        throw EFCreateError(fileName, SystemErrorText(err));
    }
    if (::close(fd) != 0)
        throw EFCreateError(fileName, SystemErrorText(errno));
}
