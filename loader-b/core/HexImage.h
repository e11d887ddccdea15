#pragma once
// OstremB's image loader: Intel HEX lines into one block of memory, each byte at its address
// less the lowest. Unlike OstremA's reader it takes no line that is not a record. Qt-free.

#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Files.h"

// The record's address field has 24 bits; the highest address an image may use.
constexpr uint32_t MaxImageAddress = 0xFFFFFF;
// The lowest address an image without data leaves.
constexpr uint32_t NoLowestAddress = 0xFFFFFFFF;

// Reads Intel HEX lines into image (emptied first): the byte of address A at offset
// A - lowest, whatever the order of the records, 0xFF where no record gives one; size
// highest - lowest + 1 (one 0xFF byte without data, lowest 0xFFFFFFFF and highest 0).
// Raises at the first line it refuses, with the run-time's text of the check that failed
// ("Wrong checksum!", "Wrong dtype!", the conversion or the range error) followed by the
// line, counted from 1, of the file named (or of "the image") and what is wrong with it;
// and after the last line when no end record (type 01) came, as a file cut off leaves it.
// The earlier lines' results stay.
void ReadHexImage(const TStringList& lines, const std::string& fileName, TMemoryStream& image, uint32_t& lowest,
                  uint32_t& highest);
// The same over the lines of a file as they are read.
void ReadHexImage(TFileLineReader& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest);
