#pragma once
// The serial port's description in the status bar, shared by both loaders.

#include <string>

class TComPort;

// "Com1 57600 8 N 1. Port open": port number, speed, data bits, parity letter, stop bits,
// then whether the port is open.
void PortDescription(const TComPort& Port, std::string& Text);
