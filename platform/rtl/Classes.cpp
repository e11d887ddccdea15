#include "rtl/Classes.h"

#include <algorithm>
#include <limits>
#include <new>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/SysUtils.h"

namespace {

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

} // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Children remove themselves from the list as they go.
    while (!components_.empty())
        delete components_.back();
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_)
        if (!name.empty() && SameTextAscii(c->Name(), name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* child) { components_.push_back(child); }

void TComponent::RemoveComponent(TComponent* child)
{
    components_.erase(std::remove(components_.begin(), components_.end(), child), components_.end());
}

int32_t TMemoryStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || position_ >= Size())
        return 0;
    int64_t n = std::min<int64_t>(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int32_t>(n);
}

void TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return;
    size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = static_cast<int64_t>(end);
}

void TMemoryStream::SetPosition(int64_t position) { position_ = std::max<int64_t>(0, position); }

void TMemoryStream::SetSize(int64_t size)
{
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, Size());
}

void TMemoryStream::Reserve(int64_t capacity)
{
    if (capacity <= 0 || static_cast<size_t>(capacity) <= data_.capacity())
        return;
    data_.reserve(static_cast<size_t>(capacity));
#ifdef MADV_HUGEPAGE
    // Room of several megabytes fills a page fault at a time; huge pages take 512 times fewer.
    // Only whole huge pages past the bytes already held are marked.
    constexpr uintptr_t hugePage = uintptr_t{2} << 20;
    const auto start = reinterpret_cast<uintptr_t>(data_.data() + data_.size());
    const uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data_.data()) + data_.capacity()) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void TMemoryStream::Clear()
{
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    data_ = ReadFileBytes(fileName);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    WriteFileAtomically(fileName, data_.data(), data_.size());
}

namespace {

// Why a file that is no regular file is refused.
std::string NotRegularFileReason(mode_t mode)
{
    const char* kind = S_ISDIR(mode)    ? "a directory"
                       : S_ISFIFO(mode) ? "a FIFO (named pipe)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a regular file";
    return std::string("It is ") + kind + ", not a regular file";
}

// The whole content of a regular file, read into one buffer sized from the file.
template <class Buffer>
Buffer ReadWholeFile(const std::string& fileName)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw EFOpenError(fileName, SystemErrorText(errno));
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        throw EFOpenError(fileName, reason);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        fail(NotRegularFileReason(st.st_mode));
    Buffer buffer;
    size_t size = 0;
    try {
        // One byte more than the file holds, so that the read that finds the end needs no
        // larger buffer (growing would copy the whole file once more).
        buffer.resize(static_cast<size_t>(st.st_size) + 1);
        for (;;) {
            // A file that grows while it is read is read to its end.
            if (size == buffer.size())
                buffer.resize(size + size / 2 + 65536);
            ssize_t n = ::read(fd, &buffer[size], buffer.size() - size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(SystemErrorText(errno));
            }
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

std::vector<uint8_t> ReadFileBytes(const std::string& fileName) { return ReadWholeFile<std::vector<uint8_t>>(fileName); }

std::string ReadFileText(const std::string& fileName) { return ReadWholeFile<std::string>(fileName); }

void WriteFileAtomically(const std::string& fileName, const uint8_t* data, size_t size)
{
    if (fileName.empty())
        throw EFCreateError(fileName, SystemErrorText(ENOENT));
    std::string temp = fileName + ".tmp-XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EFCreateError(fileName, SystemErrorText(errno));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(pattern.data());
        throw EFCreateError(fileName, SystemErrorText(err));
    };
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    // Keep the permissions an existing file had; a new one gets the usual ones.
    struct stat st;
    mode_t mode = 0666;
    if (::stat(fileName.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(pattern.data());
        throw EFCreateError(fileName, SystemErrorText(err));
    }
    if (::rename(pattern.data(), fileName.c_str()) != 0) {
        int err = errno;
        ::unlink(pattern.data());
        throw EFCreateError(fileName, SystemErrorText(err));
    }
}

void TStringList::LoadFromFile(const std::string& fileName) { SetText(ReadFileText(fileName)); }

void TStringList::SetText(std::string text)
{
    Clear();
    text_ = std::move(text);
    IndexFrom(0);
}

void TStringList::Clear()
{
    text_.clear();
    indexedStarts_.clear();
    count_ = 0;
    cursorLine_ = -1;
}

void TStringList::Add(std::string_view line)
{
    const size_t from = text_.size();
    text_.append(line);
    text_.push_back('\n');
    IndexFrom(from);
}

void TStringList::IndexFrom(size_t from)
{
    // CR LF and a lone CR become one LF, moving each run between them down once.
    size_t write = from;
    size_t read = from;
    const size_t size = text_.size();
    char* text = text_.data();
    for (;;) {
        const void* cr = std::memchr(text + read, '\r', size - read);
        const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text) : size;
        if (write != read)
            std::memmove(text + write, text + read, end - read);
        write += end - read;
        if (!cr)
            break;
        text[write++] = '\n';
        read = end + 1;
        if (read < size && text[read] == '\n')
            ++read;
    }
    text_.resize(write);
    if (!text_.empty() && text_.back() != '\n')
        text_.push_back('\n');

    text = text_.data();
    for (size_t pos = from; pos < text_.size();) {
        if (count_ == std::numeric_limits<int32_t>::max())
            throw ERangeError();
        if (count_ % LinesPerIndexEntry == 0)
            indexedStarts_.push_back(pos);
        ++count_;
        pos = static_cast<size_t>(static_cast<const char*>(std::memchr(text + pos, '\n', text_.size() - pos)) - text) + 1;
    }
}

size_t TStringList::LineStart(int32_t index) const
{
    int32_t line = index - index % LinesPerIndexEntry;
    size_t start = indexedStarts_[static_cast<size_t>(line / LinesPerIndexEntry)];
    if (cursorLine_ >= line && cursorLine_ <= index) {
        line = cursorLine_;
        start = cursorStart_;
    }
    const char* text = text_.data();
    for (; line < index; ++line)
        start = static_cast<size_t>(static_cast<const char*>(std::memchr(text + start, '\n', text_.size() - start)) - text) + 1;
    return start;
}

std::string_view TStringList::Strings(int32_t index) const
{
    if (index < 0 || index >= count_)
        throw ERangeError();
    const size_t start = LineStart(index);
    const char* text = text_.data();
    const size_t end = static_cast<size_t>(static_cast<const char*>(std::memchr(text + start, '\n', text_.size() - start)) - text);
    // The next line starts right behind this one's end.
    cursorLine_ = index + 1;
    cursorStart_ = end + 1;
    return std::string_view(text + start, end - start);
}

int32_t TStringList::IndexOfName(std::string_view name) const
{
    for (int32_t i = 0; i < count_; ++i) {
        const std::string_view line = Strings(i);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && SameTextAscii(line.substr(0, eq), name))
            return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const
{
    const int32_t i = IndexOfName(name);
    if (i < 0)
        return std::string();
    const std::string_view line = Strings(i);
    return std::string(line.substr(line.find('=') + 1));
}
