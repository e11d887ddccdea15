#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// What the bootloader needs of the loader's configuration file.
struct TDeviceConfig {
    int PageSize = 0;
    std::array<std::uint8_t, 4> Signature{};
    // The AES key after packing and zero-padding to 16, 24 or 32 bytes; empty when the file gives
    // no key part.
    std::vector<std::uint8_t> AesKey;
    std::array<std::uint8_t, 16> InitialVector{};
};

// Reads the file; raises EStreamError when it cannot be read, and EConvertError or ERangeError
// naming the key when a value cannot be used.
TDeviceConfig ReadDeviceConfig(const std::string& path);

// Same, from the file's text.
TDeviceConfig ParseDeviceConfig(const std::string& text);

// Drops every ninth bit of buf (bits numbered MSB first from buf[0]) and closes up the rest in
// place; bytes past the packed bits keep their values.
void PackKeyBits(std::uint8_t* buf, std::size_t size);

} // namespace devsim
