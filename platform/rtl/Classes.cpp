#include "rtl/Classes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/Files.h"
#include "rtl/HugePages.h"
#include "rtl/SysUtils.h"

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
    rtl::AdviseHugePages(data_.data() + data_.size(), data_.data() + data_.capacity());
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
