/*
 * Implements component ownership, an in-memory byte stream, a line list and the file access
 * beneath the last two. Components register with their owner on construction and unregister on
 * destruction, so an owner can delete what it still holds. Loading goes through ReadFileBytes and
 * saving through WriteFileAtomically; both turn system errors into exceptions that carry the file
 * name.
 */
#include "rtl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/SysUtils.h"

namespace {

bool SameTextAscii(const std::string& a, const std::string& b)
{
    return UpperCase(a) == UpperCase(b);
}

} // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->InsertComponent(this);
}

// Deletes the newest child first. Each child's destructor calls RemoveComponent here, which is
// what shortens the list and ends the loop.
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
    // An empty name matches nothing, so unnamed children cannot be found by "".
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

// The position may lie past the end: with 2 bytes held and position 5, writing 3 bytes resizes to
// 8, and bytes 2 to 4 become zero.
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
    // Shrinking pulls the position back to the new end; growing leaves it alone.
    position_ = std::min(position_, Size());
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

std::vector<uint8_t> ReadFileBytes(const std::string& fileName)
{
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(fileName, SystemErrorText(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first because close() may change errno.
            int err = errno;
            ::close(fd);
            throw EFOpenError(fileName, SystemErrorText(err));
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

void WriteFileAtomically(const std::string& fileName, const uint8_t* data, size_t size)
{
    if (fileName.empty())
        throw EFCreateError(fileName, SystemErrorText(ENOENT));
    // The temporary file sits in the target's directory because rename() cannot cross file
    // systems. mkstemp() fills in the X's in place, hence the writable copy.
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
    // The data must reach the disk before rename() lets the file's name point to it.
    if (::fsync(fd) != 0)
        fail(errno);
    // Keep the permissions an existing file had; a new one gets the usual ones.
    struct stat st;
    mode_t mode = 0666;
    if (::stat(fileName.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 turns
        // 0666 into 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);
    // Does not go through fail(), which would close the descriptor a second time.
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

void TStringList::LoadFromFile(const std::string& fileName)
{
    std::vector<uint8_t> bytes = ReadFileBytes(fileName);
    SetText(std::string(bytes.begin(), bytes.end()));
}

// Splits at each line end and keeps empty lines between them: "a\r\nb\n\nc" gives "a", "b", "" and
// "c". A line end at the very end adds no empty line, so "a\n" is one line.
void TStringList::SetText(const std::string& text)
{
    lines_.clear();
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines_.push_back(text.substr(start, i - start));
            // Skips the LF of a CR LF pair, which would otherwise count as an extra empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size())
        lines_.push_back(text.substr(start));
}

const std::string& TStringList::Strings(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError();
    return lines_[static_cast<size_t>(index)];
}

std::string& TStringList::Strings(int32_t index)
{
    if (index < 0 || index >= Count())
        throw ERangeError();
    return lines_[static_cast<size_t>(index)];
}

int32_t TStringList::IndexOfName(const std::string& name) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        size_t eq = lines_[i].find('=');
        if (eq != std::string::npos && SameTextAscii(lines_[i].substr(0, eq), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::string TStringList::Values(const std::string& name) const
{
    int32_t i = IndexOfName(name);
    if (i < 0)
        return std::string();
    const std::string& line = lines_[static_cast<size_t>(i)];
    // Cuts at the first '=', as IndexOfName does, so "A=b=c" has the value "b=c".
    return line.substr(line.find('=') + 1);
}
