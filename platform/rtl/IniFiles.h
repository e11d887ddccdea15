#pragma once
// An ini file that keeps what the user wrote: sections "[Name]", entries "name=value",
// comments (lines starting with ';' or '#', and "; ..." after a value), blank lines and any
// other line stay as they are, byte for byte, in their order. Writing changes only the
// entries written. Section and entry names are compared without regard to ASCII case; of a
// name given twice the first counts.
//
// A value is read as written, byte for byte (a backslash is a backslash): the blanks at its
// ends are dropped, a ';' after a blank starts a comment, and one pair of double quotes
// around the whole value is taken off, so that a value in quotes may have blanks at its ends
// or hold " ;". A closing quote is one followed by nothing but blanks, or by blanks and a
// comment.
//
// The file is kept as one text, so that it costs little more than its size in memory however
// short its lines are.

#include <string>
#include <string_view>

class TIniFile {
public:
    // A missing file (or a link to none) reads as an empty one; raises EFOpenError when the
    // file is there but cannot be read.
    void LoadFromFile(const std::string& fileName);
    void SetText(std::string text);
    const std::string& Text() const { return FText; }
    // Whole or not at all, through WriteFileAtomically; raises EFCreateError.
    void SaveToFile(const std::string& fileName) const;

    // False when the section or the entry is missing.
    bool ReadString(std::string_view section, std::string_view name, std::string& value) const;
    // Changes the entry's value in place (its line otherwise as it was; nothing at all when
    // the value is the same); a new entry goes after the last entry of its section, a new
    // section at the end of the file. The value is written as it is, or in double quotes
    // when ReadString would otherwise give it back changed. False, with the file as it was,
    // for a value that no line can give back: one that holds a line break, or a double quote
    // followed by blanks and ';'.
    bool WriteString(std::string_view section, std::string_view name, std::string_view value);

private:
    struct TEntry;
    bool FindEntry(std::string_view section, std::string_view name, TEntry& entry) const;
    // Where a new entry of the section goes; npos when the section is missing.
    size_t NewEntryPosition(std::string_view section) const;
    void Replace(size_t at, size_t length, std::string_view text);
    void InsertLine(size_t at, std::string_view line);

    std::string FText;
    // What new lines end with: the file's first line end, else "\n".
    std::string FNewLine = "\n";
};
