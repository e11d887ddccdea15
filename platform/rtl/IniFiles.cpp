#include "rtl/IniFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

struct TIniFile::TEntrySpan {
    // Where the value stands in its line, without the blanks and the comment around it.
    size_t begin = 0;
    size_t end = 0;
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = UpperAscii(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

void AppendHex(std::string& out, unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    if (value >= 16)
        out += digits[value >> 4];
    out += digits[value & 0x0F];
}

// One 16-bit code unit of an escape, as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, uint16_t code)
{
    if (code >= 0xD800 && code <= 0xDFFF)
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Some editors start a file with a UTF-8 byte order mark.
std::string_view LineContent(const std::string& text, bool firstLine)
{
    std::string_view content(text);
    if (firstLine && content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    return content;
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

// "name=value", blanks around both, maybe followed by a ';' comment outside quotes.
bool ParseEntry(std::string_view line, std::string_view& name, size_t& begin, size_t& end)
{
    if (IsCommentOrBlank(line) || TrimBlanks(line).front() == '[')
        return false;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    name = TrimBlanks(line.substr(0, equals));
    if (name.empty())
        return false;
    begin = equals + 1;
    while (begin < line.size() && IsBlank(line[begin]))
        ++begin;
    bool quoted = false;
    size_t i = begin;
    for (; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ';' && !quoted)
            break;
    }
    end = std::min(i, line.size());
    while (end > begin && IsBlank(line[end - 1]))
        --end;
    return true;
}

} // namespace

std::string TIniFile::EncodeValue(std::string_view value)
{
    std::string text;
    // A leading '@' would otherwise mark a typed value.
    if (!value.empty() && value.front() == '@')
        text += '@';
    text.append(value);

    std::string out;
    bool needsQuotes = false;
    // After a numeric escape a hex digit would read as part of it, so it is escaped too.
    bool escapeHexDigit = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeHexDigit && HexDigit(ch) >= 0) {
            out += "\\x";
            AppendHex(out, c);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0': out += "\\0"; escapeHexDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += ch;
            break;
        default:
            if (c <= 0x1F) {
                out += "\\x";
                AppendHex(out, c);
                escapeHexDigit = true;
            } else {
                out += ch;
            }
        }
    }
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

std::string TIniFile::DecodeValue(std::string_view raw)
{
    std::string out;
    bool quoted = false;
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '"') {
            quoted = !quoted;
            if (!quoted)
                while (i < raw.size() && IsBlank(raw[i]))
                    ++i;
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i == raw.size())
            break;
        const char e = raw[i++];
        switch (e) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case '"': case '\'': case '?': case '\\': out += e; break;
        case 'x': {
            uint16_t code = 0;
            bool digits = false;
            for (; i < raw.size() && HexDigit(raw[i]) >= 0; ++i, digits = true)
                code = static_cast<uint16_t>(code << 4 | HexDigit(raw[i]));
            if (digits)
                AppendUtf8(out, code);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                uint16_t code = static_cast<uint16_t>(e - '0');
                for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i)
                    code = static_cast<uint16_t>(code << 3 | (raw[i] - '0'));
                AppendUtf8(out, code);
            }
            // Any other escaped character is dropped with its backslash.
        }
    }
    if (out.compare(0, 2, "@@") == 0)
        out.erase(0, 1);
    return out;
}

void TIniFile::LoadFromFile(const std::string& fileName)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 && errno == ENOENT) {
        SetText({});
        return;
    }
    SetText(ReadFileText(fileName));
}

void TIniFile::SetText(std::string_view text)
{
    lines_.clear();
    newLine_ = "\n";
    bool lineEndSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        TLine line;
        const size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            const size_t length = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
            line.text = text.substr(pos, end - pos);
            line.end = text.substr(end, length);
            pos = end + length;
            if (!lineEndSeen)
                newLine_ = line.end;
            lineEndSeen = true;
        }
        lines_.push_back(std::move(line));
    }
}

std::string TIniFile::Text() const
{
    std::string text;
    for (const TLine& line : lines_)
        text += line.text + line.end;
    return text;
}

void TIniFile::SaveToFile(const std::string& fileName) const
{
    const std::string text = Text();
    WriteFileAtomically(fileName, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool TIniFile::FindEntry(std::string_view section, std::string_view name, size_t& line, TEntrySpan& span) const
{
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view content = LineContent(lines_[i].text, i == 0);
        std::string_view found;
        if (ParseSection(content, found)) {
            inSection = SameName(found, section);
            continue;
        }
        if (!inSection || !ParseEntry(content, found, span.begin, span.end) || !SameName(found, name))
            continue;
        // Positions in the line as stored, byte order mark included.
        const size_t skipped = lines_[i].text.size() - content.size();
        span.begin += skipped;
        span.end += skipped;
        line = i;
        return true;
    }
    return false;
}

bool TIniFile::ReadString(std::string_view section, std::string_view name, std::string& value) const
{
    size_t line = 0;
    TEntrySpan span;
    if (!FindEntry(section, name, line, span))
        return false;
    value = DecodeValue(std::string_view(lines_[line].text).substr(span.begin, span.end - span.begin));
    return true;
}

void TIniFile::InsertLine(size_t at, std::string text)
{
    // Only the last line can lack its end.
    if (at > 0 && lines_[at - 1].end.empty())
        lines_[at - 1].end = newLine_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), TLine{std::move(text), newLine_});
}

void TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value)
{
    size_t line = 0;
    TEntrySpan span;
    if (FindEntry(section, name, line, span)) {
        std::string& text = lines_[line].text;
        if (DecodeValue(std::string_view(text).substr(span.begin, span.end - span.begin)) != value)
            text.replace(span.begin, span.end - span.begin, EncodeValue(value));
        return;
    }
    const std::string entry = std::string(name) + "=" + EncodeValue(value);

    // After the last line of the section that is neither blank nor a comment, so that a
    // comment above the next section stays with it.
    size_t insertAt = lines_.size();
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view content = LineContent(lines_[i].text, i == 0);
        std::string_view found;
        if (ParseSection(content, found)) {
            if (inSection)
                break;
            inSection = SameName(found, section);
            if (inSection)
                insertAt = i + 1;
        } else if (inSection && !IsCommentOrBlank(content)) {
            insertAt = i + 1;
        }
    }
    if (inSection) {
        InsertLine(insertAt, entry);
        return;
    }
    // A new section, set off from what comes before by a blank line.
    if (!lines_.empty() && !TrimBlanks(lines_.back().text).empty())
        InsertLine(lines_.size(), std::string());
    InsertLine(lines_.size(), "[" + std::string(section) + "]");
    InsertLine(lines_.size(), entry);
}
