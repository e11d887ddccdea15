#include "rtl/IniFiles.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

#include "rtl/Files.h"
#include "rtl/SysUtils.h"

struct TIniFile::TEntry {
    // The value in the text, its quotes included, without the blanks and the comment around it.
    size_t begin = 0;
    size_t end = 0;
    bool quoted = false;
    // The end of its line, line end not included.
    size_t lineEnd = 0;

    std::string_view Value(std::string_view text) const
    {
        return quoted ? text.substr(begin + 1, end - begin - 2) : text.substr(begin, end - begin);
    }
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One line of a text: its content [begin, end) and where the next line starts. Lines end at
// LF, CR LF or CR.
struct TLine {
    size_t begin;
    size_t end;
    size_t next;
};

TLine LineAt(std::string_view text, size_t begin)
{
    size_t end = begin;
    while (end < text.size() && !IsLineEnd(text[end]))
        ++end;
    size_t next = end;
    if (next < text.size())
        next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
    // Some editors start a file with a UTF-8 byte order mark.
    if (begin == 0 && text.substr(0, 3) == "\xEF\xBB\xBF")
        begin = 3;
    return {begin, end, next};
}

bool ParseSection(std::string_view line, std::string_view& name)
{
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[')
        return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = TrimBlanks(line.substr(1, close - 1));
    return true;
}

bool IsCommentOrBlank(std::string_view line)
{
    line = TrimBlanks(line);
    return line.empty() || line.front() == ';' || line.front() == '#';
}

// Whether a value may end before at: only blanks follow, or blanks and a comment.
bool EndsValue(std::string_view line, size_t at)
{
    size_t i = at;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i == line.size() || (i > at && line[i] == ';');
}

// The value that starts at begin, past the blanks after '=': where it ends, and whether it
// is wrapped in quotes. A ';' after a blank starts a comment, also right after "= ".
void ParseValue(std::string_view line, size_t begin, size_t& end, bool& quoted)
{
    quoted = false;
    if (begin < line.size() && line[begin] == '"') {
        for (size_t close = begin + 1; close < line.size(); ++close) {
            if (line[close] == '"' && EndsValue(line, close + 1)) {
                end = close + 1;
                quoted = true;
                return;
            }
        }
    }
    end = begin;
    while (end < line.size() && !(line[end] == ';' && end > 0 && IsBlank(line[end - 1])))
        ++end;
    while (end > begin && IsBlank(line[end - 1]))
        --end;
}

size_t SkipBlanks(std::string_view line, size_t at)
{
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    return at;
}

// "name=value", blanks around both, maybe followed by a comment. Positions in the line.
bool ParseEntry(std::string_view line, std::string_view& name, size_t& begin, size_t& end, bool& quoted)
{
    if (IsCommentOrBlank(line) || TrimBlanks(line).front() == '[')
        return false;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    name = TrimBlanks(line.substr(0, equals));
    if (name.empty())
        return false;
    begin = SkipBlanks(line, equals + 1);
    ParseValue(line, begin, end, quoted);
    return true;
}

// The text that gives value back when it follows before (the character in front of it in
// its line) and is followed by tail (the rest of the line): the value itself, or the value
// in quotes. False when neither does.
bool EncodeValue(char before, std::string_view value, std::string_view tail, std::string& text)
{
    for (const bool quote : {false, true}) {
        std::string probe(1, before);
        if (quote)
            probe += '"';
        probe.append(value);
        if (quote)
            probe += '"';
        const size_t length = probe.size() - 1;
        probe.append(tail);
        const size_t begin = SkipBlanks(probe, 1);
        size_t end = 0;
        bool quoted = false;
        ParseValue(probe, begin, end, quoted);
        const std::string_view read = std::string_view(probe).substr(begin, end - begin);
        if ((quoted ? read.substr(1, read.size() - 2) : read) == value) {
            text = probe.substr(1, length);
            return true;
        }
    }
    return false;
}

// Whether the text's last line holds nothing but blanks; a line end at the very end closes
// the line before it.
bool LastLineIsBlank(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    const size_t end = text.find_last_of("\r\n");
    return TrimBlanks(end == std::string_view::npos ? text : text.substr(end + 1)).empty();
}

} // namespace

void TIniFile::LoadFromFile(const std::string& fileName)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 && errno == ENOENT) {
        SetText({});
        return;
    }
    SetText(ReadFileText(fileName));
}

void TIniFile::SetText(std::string text)
{
    FText = std::move(text);
    FNewLine = "\n";
    const size_t end = FText.find_first_of("\r\n");
    if (end != std::string::npos)
        FNewLine = FText.compare(end, 2, "\r\n") == 0 ? "\r\n" : FText.substr(end, 1);
}

void TIniFile::SaveToFile(const std::string& fileName) const
{
    WriteFileAtomically(fileName, reinterpret_cast<const uint8_t*>(FText.data()), FText.size());
}

bool TIniFile::FindEntry(std::string_view section, std::string_view name, TEntry& entry) const
{
    const std::string_view text(FText);
    bool inSection = false;
    for (size_t pos = 0; pos < text.size();) {
        const TLine line = LineAt(text, pos);
        pos = line.next;
        const std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view found;
        if (ParseSection(content, found)) {
            inSection = SameTextAscii(found, section);
            continue;
        }
        if (!inSection || !ParseEntry(content, found, entry.begin, entry.end, entry.quoted) ||
            !SameTextAscii(found, name))
            continue;
        entry.begin += line.begin;
        entry.end += line.begin;
        entry.lineEnd = line.end;
        return true;
    }
    return false;
}

bool TIniFile::ReadString(std::string_view section, std::string_view name, std::string& value) const
{
    TEntry entry;
    if (!FindEntry(section, name, entry))
        return false;
    value = entry.Value(FText);
    return true;
}

size_t TIniFile::NewEntryPosition(std::string_view section) const
{
    // After the last line of the section that is neither blank nor a comment, so that a
    // comment above the next section stays with it.
    const std::string_view text(FText);
    size_t position = std::string::npos;
    bool inSection = false;
    for (size_t pos = 0; pos < text.size();) {
        const TLine line = LineAt(text, pos);
        pos = line.next;
        const std::string_view content = text.substr(line.begin, line.end - line.begin);
        std::string_view found;
        if (ParseSection(content, found)) {
            if (inSection)
                break;
            inSection = SameTextAscii(found, section);
            if (inSection)
                position = line.next;
        } else if (inSection && !IsCommentOrBlank(content)) {
            position = line.next;
        }
    }
    return position;
}

void TIniFile::Replace(size_t at, size_t length, std::string_view text)
{
    const size_t size = FText.size() - length + text.size();
    if (size <= FText.capacity()) {
        FText.replace(at, length, text);
        return;
    }
    // Grown by what is needed and a little room for the next writes, not doubled: a large
    // file stays near its size.
    std::string grown;
    grown.reserve(size + 4096);
    grown.append(FText, 0, at).append(text).append(FText, at + length, std::string::npos);
    FText.swap(grown);
}

void TIniFile::InsertLine(size_t at, std::string_view line)
{
    std::string inserted;
    // Only the last line can lack its end.
    if (at == FText.size() && at > 0 && !IsLineEnd(FText.back()))
        inserted += FNewLine;
    inserted.append(line).append(FNewLine);
    Replace(at, 0, inserted);
}

bool TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value)
{
    std::string text;
    TEntry entry;
    if (FindEntry(section, name, entry)) {
        if (entry.Value(FText) == value)
            return true;
        const std::string_view tail = std::string_view(FText).substr(entry.end, entry.lineEnd - entry.end);
        if (value.find_first_of("\r\n") != std::string_view::npos ||
            !EncodeValue(FText[entry.begin - 1], value, tail, text))
            return false;
        Replace(entry.begin, entry.end - entry.begin, text);
        return true;
    }
    if (value.find_first_of("\r\n") != std::string_view::npos || !EncodeValue('=', value, {}, text))
        return false;
    const std::string line = std::string(name) + "=" + text;

    const size_t position = NewEntryPosition(section);
    if (position != std::string::npos) {
        InsertLine(position, line);
        return true;
    }
    // A new section, set off from what comes before by a blank line.
    if (!FText.empty() && !LastLineIsBlank(FText))
        InsertLine(FText.size(), {});
    InsertLine(FText.size(), "[" + std::string(section) + "]");
    InsertLine(FText.size(), line);
    return true;
}
