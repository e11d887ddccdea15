#include "rtl/Classes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/Files.h"
#include "rtl/HugePages.h"
#include "rtl/SysUtils.h"

TComponent::TComponent(TComponent* owner) : FOwner(owner)
{
    if (FOwner)
        FOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Children remove themselves from the list as they go.
    while (!FComponents.empty())
        delete FComponents.back();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : FComponents)
        if (!name.empty() && SameTextAscii(c->Name(), name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* child) { FComponents.push_back(child); }

void TComponent::RemoveComponent(TComponent* child)
{
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), child), FComponents.end());
}

int32_t TMemoryStream::Read(void* buffer, int32_t count)
{
    if (count <= 0 || FPosition >= Size())
        return 0;
    int64_t n = std::min<int64_t>(count, Size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

void TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return;
    size_t end = static_cast<size_t>(FPosition) + static_cast<size_t>(count);
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = static_cast<int64_t>(end);
}

void TMemoryStream::SetPosition(int64_t position) { FPosition = std::max<int64_t>(0, position); }

void TMemoryStream::SetSize(int64_t size)
{
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::Reserve(int64_t capacity)
{
    if (capacity <= 0 || static_cast<size_t>(capacity) <= FData.capacity())
        return;
    FData.reserve(static_cast<size_t>(capacity));
    rtl::AdviseHugePages(FData.data() + FData.size(), FData.data() + FData.capacity());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    FData = ReadFileBytes(fileName);
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    WriteFileAtomically(fileName, FData.data(), FData.size());
}

void TStringList::LoadFromFile(const std::string& fileName) { SetText(ReadFileText(fileName)); }

void TStringList::SetText(std::string text)
{
    Clear();
    FText = std::move(text);
    IndexFrom(0);
}

void TStringList::Clear()
{
    FText.clear();
    FIndexedStarts.clear();
    FCount = 0;
    FCursorLine = -1;
}

void TStringList::Add(std::string_view line)
{
    const size_t from = FText.size();
    FText.append(line);
    FText.push_back('\n');
    IndexFrom(from);
}

void TStringList::IndexFrom(size_t from)
{
    // CR LF and a lone CR become one LF, moving each run between them down once.
    size_t write = from;
    size_t read = from;
    const size_t size = FText.size();
    char* text = FText.data();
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
    FText.resize(write);
    if (!FText.empty() && FText.back() != '\n')
        FText.push_back('\n');

    text = FText.data();
    for (size_t pos = from; pos < FText.size();) {
        if (FCount == std::numeric_limits<int32_t>::max())
            throw ERangeError();
        if (FCount % LinesPerIndexEntry == 0)
            FIndexedStarts.push_back(pos);
        ++FCount;
        pos =
            static_cast<size_t>(static_cast<const char*>(std::memchr(text + pos, '\n', FText.size() - pos)) - text) + 1;
    }
}

size_t TStringList::LineStart(int32_t index) const
{
    int32_t line = index - index % LinesPerIndexEntry;
    size_t start = FIndexedStarts[static_cast<size_t>(line / LinesPerIndexEntry)];
    if (FCursorLine >= line && FCursorLine <= index) {
        line = FCursorLine;
        start = FCursorStart;
    }
    const char* text = FText.data();
    for (; line < index; ++line)
        start = static_cast<size_t>(static_cast<const char*>(std::memchr(text + start, '\n', FText.size() - start)) -
                                    text) +
            1;
    return start;
}

std::string_view TStringList::Strings(int32_t index) const
{
    if (index < 0 || index >= FCount)
        throw ERangeError();
    const size_t start = LineStart(index);
    const char* text = FText.data();
    const size_t end =
        static_cast<size_t>(static_cast<const char*>(std::memchr(text + start, '\n', FText.size() - start)) - text);
    // The next line starts right behind this one's end.
    FCursorLine = index + 1;
    FCursorStart = end + 1;
    return std::string_view(text + start, end - start);
}

int32_t TStringList::IndexOfName(std::string_view name) const
{
    for (int32_t i = 0; i < FCount; ++i) {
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
