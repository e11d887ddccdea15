/*
 * Turns a COM number into a device name. Outside Windows an entry of the ini file wins over the
 * built-in table. The file is loaded anew for every lookup that consults it, so an edit counts
 * from the next call.
 */
#include "comm/PortMap.h"

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

std::string& MapFile()
{
    static std::string path;
    return path;
}

#ifndef _WIN32
struct DefaultRange {
    uint16_t first;
    uint16_t last;
    const char* prefix;
};

const DefaultRange DefaultTable[] = {
    {1, 10, "/dev/ttyS"},
    {11, 30, "/dev/ttyUSB"},
    {31, 50, "/dev/ttyACM"},
};

std::string MappedInFile(uint16_t n)
{
    if (MapFile().empty())
        return {};
    TIniFile ini;
    try {
        ini.LoadFromFile(MapFile());
    } catch (const EFOpenError&) {
        // An unreadable file maps nothing, as a missing one.
        return {};
    }
    std::string device;
    if (!ini.ReadString("ComPorts", "COM" + std::to_string(n), device))
        return {};
    // Blanks inside quotes do not belong to a device name either.
    const size_t first = device.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // For " /dev/ttyS4 " first is 1 and the last non-blank is at 10, so 10 + 1 - 1 = 10 characters
    // stay.
    return device.substr(first, device.find_last_not_of(" \t") + 1 - first);
}
#endif

} // namespace

void SetPortMapFile(const std::string& iniPath) { MapFile() = iniPath; }

std::string PortMapFile() { return MapFile(); }

std::string DeviceForComNumber(uint16_t n)
{
    if (n == 0)
        return {};
#ifdef _WIN32
    return "COM" + std::to_string(n);
#else
    std::string mapped = MappedInFile(n);
    if (!mapped.empty())
        return mapped;
    // COM12 lies in 11..30 and gives /dev/ttyUSB1, since 12 - 11 = 1.
    for (const DefaultRange& range : DefaultTable)
        if (n >= range.first && n <= range.last)
            return range.prefix + std::to_string(n - range.first);
    return {};
#endif
}
