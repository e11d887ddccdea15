#pragma once
// Devices that a TComPort of this process holds open: a lock check need not report them.

#include <string>

void RegisterOpenDevice(const std::string& device);
void UnregisterOpenDevice(const std::string& device);
bool IsDeviceHeldHere(const std::string& device);
