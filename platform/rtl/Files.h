#pragma once
// Files of the run-time layer: reading a file whole or a line at a time, and saving one whole
// or not at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The lines of a regular file, read a block at a time, so that reading costs one block (or the
// longest line, where a line is longer) however large the file is. Lines end as in TStringList.
// Raises EFOpenError as ReadFileBytes does, also for a read that fails, and at the end of a
// file that changed (or grew or shrank) while it was read, before its last line is handed out.
class TFileLineReader {
public:
    static constexpr size_t DefaultBlockSize = size_t{1} << 20;

    explicit TFileLineReader(const std::string& fileName, size_t blockSize = DefaultBlockSize);
    ~TFileLineReader();
    TFileLineReader(const TFileLineReader&) = delete;
    TFileLineReader& operator=(const TFileLineReader&) = delete;

    const std::string& FileName() const { return FFileName; }
    // The next line, valid until the next call; false once every line has been read.
    bool ReadLine(std::string_view& line);

private:
    // Keeps the unread bytes, making room (growing for a long line), and reads on; at the end
    // of the file, checks that it is the file that was opened.
    void Fill();
    // The first CR or LF in [from, FEnd), or FEnd.
    size_t FindLineEnd(size_t from);

    std::string FFileName;
    int FFd = -1;
    // What the file was when opened.
    int64_t FSizeOpened = 0;
    int64_t FModifiedOpened = 0;
    int64_t FChangedOpened = 0;
    int64_t FBytesRead = 0;
    char* FBuffer = nullptr;
    size_t FCapacity = 0;
    // The unread bytes are [FBegin, FEnd).
    size_t FBegin = 0;
    size_t FEnd = 0;
    // While FCrKnown: the first CR from where the last search for one began, FEnd when there is
    // none; searched again only once a line end passes it, so that a file without CRs is
    // searched for them once a block.
    size_t FNextCr = 0;
    bool FCrKnown = false;
    bool FAtEnd = false;
};

// Reads a whole file as bytes; raises EFOpenError, also before reading anything that is not
// a regular file (a FIFO, a device, a directory), which could block or never end.
std::vector<uint8_t> ReadFileBytes(const std::string& fileName);
std::string ReadFileText(const std::string& fileName);
// Replaces a file whole or not at all; raises EFCreateError. A symbolic link is followed to
// the file it names, which is written in its own directory. An existing file is refused
// before anything is written when it is not a regular file or the user may not write it;
// the new file keeps its mode (and its owner and group where the user may set them). A file
// with other names (hard links) is rewritten in place so that all of them see the new
// content; a failed write there puts the old content back.
void WriteFileAtomically(const std::string& fileName, const uint8_t* data, size_t size);
// Opens a file to write in place, at its end or emptied, creating it when missing; links are
// followed and an existing file keeps its mode. Returns the descriptor, for the caller to
// close. Raises EFCreateError, without waiting, for what is not a regular file (a FIFO, a
// device, a directory).
int OpenFileToWrite(const std::string& fileName, bool append);
// Adds the bytes at the end of the file (created when missing); raises EFCreateError.
void AppendFileBytes(const std::string& fileName, const uint8_t* data, size_t size);
