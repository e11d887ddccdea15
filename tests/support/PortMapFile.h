#pragma once
// Points the COM-number mapping at a [ComPorts] file in a temporary directory of its own.

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TPortMapFile {
public:
    using TEntries = std::vector<std::pair<uint16_t, std::string>>;

    // Maps COM n to the device of each entry {n, device}.
    explicit TPortMapFile(const TEntries& entries);
    // Drops the mapping again, whichever file it points at by then.
    ~TPortMapFile();
    TPortMapFile(const TPortMapFile&) = delete;
    TPortMapFile& operator=(const TPortMapFile&) = delete;

    bool Written() const { return FWritten; }
    std::string Path() const;
    // A file name beside the map, in the same temporary directory.
    std::string TempPath(const std::string& name) const;

private:
    QTemporaryDir FDir;
    bool FWritten = false;
};

} // namespace testsupport
