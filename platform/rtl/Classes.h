#pragma once
// Component ownership, the memory stream and the string list of the run-time layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A component frees the components it owns when it is destroyed.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    // A direct child by name, compared without regard to ASCII case; nullptr when none.
    TComponent* FindComponent(const std::string& name) const;

private:
    void InsertComponent(TComponent* child);
    void RemoveComponent(TComponent* child);

    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FComponents;
};

class TMemoryStream {
public:
    TMemoryStream() = default;

    // Reads up to count bytes at the position and moves it on; returns the bytes read.
    int32_t Read(void* buffer, int32_t count);
    // Writes at the position, growing the stream as needed.
    void Write(const void* buffer, int32_t count);
    void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), static_cast<int32_t>(bytes.size())); }

    int64_t Position() const { return FPosition; }
    void SetPosition(int64_t position);
    int64_t Size() const { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t size);
    void Clear();

    const uint8_t* Memory() const { return FData.data(); }
    // For filling the stream in place; valid until its size changes.
    uint8_t* Memory() { return FData.data(); }
    // Room for capacity bytes, so that writes up to that size do not move the data; large room
    // in huge pages where the system offers them (Linux).
    void Reserve(int64_t capacity);
    const std::vector<uint8_t>& Bytes() const { return FData; }

    // The whole file; raises EFOpenError when it cannot be read.
    void LoadFromFile(const std::string& fileName);
    // Replaces the file whole or not at all: the bytes go to a temporary file beside it,
    // which takes the file's place only once everything has been written (see
    // WriteFileAtomically). Raises EFCreateError and leaves an existing file as it was.
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// The lines of a text, kept in one buffer: every line is stored once, followed by a line
// feed, and only the start of every 16th line is indexed, so a list costs little more than
// its text however short its lines are.
class TStringList {
public:
    // Lines end at CR, LF or CR LF; raises EFOpenError when the file cannot be read or is not a
    // regular file.
    void LoadFromFile(const std::string& fileName);
    void SetText(std::string text);

    int32_t Count() const { return FCount; }
    // Index-checked: raises ERangeError outside 0..Count-1. The view lasts until the list
    // changes. Reading the lines in order costs one pass over the text.
    std::string_view Strings(int32_t index) const;
    std::string_view operator[](int32_t index) const { return Strings(index); }
    // A line end inside the text starts a new line, as it would after saving and reading.
    void Add(std::string_view line);
    void Clear();

    // Index of the first name=value line with this name (ASCII case ignored); -1 when none.
    int32_t IndexOfName(std::string_view name) const;
    // The value of the first line with this name; "" when none.
    std::string Values(std::string_view name) const;

private:
    static constexpr int32_t LinesPerIndexEntry = 16;

    // Turns every line end from `from` on into one LF and indexes the lines that begin there.
    void IndexFrom(size_t from);
    size_t LineStart(int32_t index) const;

    std::string FText;
    std::vector<size_t> FIndexedStarts;
    int32_t FCount = 0;
    // The last line looked up, so that reading in order does not rescan from an index entry.
    mutable int32_t FCursorLine = -1;
    mutable size_t FCursorStart = 0;
};
