#pragma once
// An ini file that keeps what the user wrote: sections "[Name]", entries "name=value",
// comments (lines starting with ';' or '#', and ';' after a value), blank lines and any
// other line stay as they are, in their order. Writing changes only the entries written.
// Section and entry names are compared without regard to ASCII case; of a name given twice
// the first counts.
//
// Values are read and written in the text form the settings files have always had: a value
// with ';', ',' or '=' or with blanks at either end is quoted, '"' and '\' are escaped with
// a backslash, control characters as "\n", "\t" or "\x1f", a leading '@' is doubled.
// Unquoted values are read as they stand, blanks at their ends dropped.

#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // A missing file (or a link to none) reads as an empty one; raises EFOpenError when the
    // file is there but cannot be read.
    void LoadFromFile(const std::string& fileName);
    void SetText(std::string_view text);
    std::string Text() const;
    // Whole or not at all, through WriteFileAtomically; raises EFCreateError.
    void SaveToFile(const std::string& fileName) const;

    // False when the section or the entry is missing.
    bool ReadString(std::string_view section, std::string_view name, std::string& value) const;
    // Changes the entry's value in place (its line otherwise as it was; nothing at all when
    // the value is the same); a new entry goes after the last entry of its section, a new
    // section at the end of the file.
    void WriteString(std::string_view section, std::string_view name, std::string_view value);

    static std::string EncodeValue(std::string_view value);
    static std::string DecodeValue(std::string_view raw);

private:
    struct TLine {
        std::string text;
        // "\n", "\r\n", "\r", or "" for a last line without one.
        std::string end;
    };
    struct TEntrySpan;
    bool FindEntry(std::string_view section, std::string_view name, size_t& line, TEntrySpan& span) const;
    void InsertLine(size_t at, std::string text);

    std::vector<TLine> lines_;
    // What new lines end with: the file's first line end, else "\n".
    std::string newLine_ = "\n";
};
