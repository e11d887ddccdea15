#pragma once
// Which COM ports are present: those that can be opened now or are held by a program.

#include <cstdint>
#include <string>
#include <vector>

// True when COM n maps to a device that can be opened, or that is held open by this or
// another program.
bool ProbeComPort(uint16_t n);

class TPortSelection {
public:
    // "Direct to COM" + n, in order, for every COM 1..MaxComNumber that ProbeComPort finds.
    std::vector<std::string> Items;
    void ListDirectPorts();
};
