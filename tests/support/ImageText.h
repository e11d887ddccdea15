/*
 * Builds the text of firmware images for tests. The line builders collect the bytes of one record,
 * sum them while printing them as hex and append the checksum; the record splitters cut a data
 * block into such lines and end each with a newline. The ready-made end records carry no newline.
 */
#pragma once
// Intel HEX and S-record lines with correct checksums, for building test images.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace coretest {

inline std::string HexByte(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// ":" count offset type data checksum.
inline std::string IntelLine(unsigned type, unsigned offset, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset), static_cast<uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    for (uint8_t b : bytes) {
        sum += b;
        line += HexByte(b);
    }
    // Two's complement of the sum: the end record's bytes 00 00 00 01 add up to 1, and 0x100 - 1
    // gives FF. A sum of 0 gives 0x100, which HexByte cuts to 00.
    return line + HexByte(0x100u - (sum & 0xFFu));
}

inline const std::string IntelEnd = ":00000001FF";

// "S" type count address data checksum; the address has 2, 3 or 4 bytes by type.
inline std::string SLine(unsigned type, uint32_t address, const std::vector<uint8_t>& data)
{
    const unsigned addressSize = type == 2 || type == 8 ? 3 : type == 3 || type == 7 ? 4 : 2;
    // The count covers address, data and checksum, so 16 data bytes behind a 2-byte address give 2
    // + 16 + 1 = 0x13. It must fit one byte, which limits such a record to 252 data bytes.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(addressSize + data.size() + 1)};
    for (unsigned k = addressSize; k-- > 0;)
        bytes.push_back(static_cast<uint8_t>(address >> (8 * k)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = "S" + std::to_string(type);
    for (uint8_t b : bytes) {
        sum += b;
        line += HexByte(b);
    }
    // Ones' complement, cut to its low byte by HexByte: 03 00 00 adds up to 3, giving FC as in
    // SEnd.
    return line + HexByte(~sum);
}

inline const std::string SEnd = "S9030000FC";

// Since 7 is odd, the values repeat only after 256 bytes.
inline std::vector<uint8_t> Pattern(size_t size, unsigned seed = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// Records of recordSize bytes (the last one shorter) covering data from address on.
inline std::string IntelRecords(unsigned address, const std::vector<uint8_t>& data, size_t recordSize = 16)
{
    std::string text;
    for (size_t i = 0; i < data.size(); i += recordSize) {
        const size_t n = std::min(recordSize, data.size() - i);
        text += IntelLine(0, static_cast<unsigned>(address + i),
                          std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(i),
                                               data.begin() + static_cast<std::ptrdiff_t>(i + n))) +
            "\n";
    }
    return text;
}

inline std::string SRecords(uint32_t address, const std::vector<uint8_t>& data, size_t recordSize = 16)
{
    std::string text;
    for (size_t i = 0; i < data.size(); i += recordSize) {
        const size_t n = std::min(recordSize, data.size() - i);
        text += SLine(1, static_cast<uint32_t>(address + i),
                      std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(i),
                                           data.begin() + static_cast<std::ptrdiff_t>(i + n))) +
            "\n";
    }
    return text;
}

} // namespace coretest
