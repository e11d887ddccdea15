#pragma once
// Which device a COM number names on this system.

#include <cstdint>
#include <string>

// Highest COM number the mapping and the port probing know.
constexpr uint16_t MaxComNumber = 50;

// The device for COM n: "COMn" on Windows; elsewhere the entry "COMn" of the [ComPorts]
// section of the port-map file when it has one, else the default table (COM1-10 ->
// /dev/ttyS0-9, COM11-30 -> /dev/ttyUSB0-19, COM31-50 -> /dev/ttyACM0-19).
// "" when n names no device (0 or above MaxComNumber without an entry).
std::string DeviceForComNumber(uint16_t n);

// Points the mapping at an ini file (the main window's settings file); "" drops it.
void SetPortMapFile(const std::string& iniPath);
std::string PortMapFile();
