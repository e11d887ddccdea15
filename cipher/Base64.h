#pragma once
// Padded base64 of RFC 4648 section 4, without line breaks.

#include <cstdint>
#include <string>

// Writes 4 characters for every started group of three bytes; returns the count written.
int32_t Base64EncodeBytes(const void* source, void* dest, int32_t count);
std::string Base64EncodeString(const std::string& text);

// Decodes the whole groups of four characters (the rest is ignored); returns the bytes written,
// at most 3 a group. Nothing is refused: "=" enters a group as the pad mark 255 wherever it
// stands, and a character outside the alphabet as 0.
int32_t Base64DecodeBytes(const void* source, void* dest, int32_t count);
std::string Base64DecodeString(const std::string& text);
