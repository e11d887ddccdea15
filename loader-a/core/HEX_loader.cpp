#include "loader-a/core/HEX_loader.h"

#include <algorithm>

#include "rtl/Checked.h"
#include "rtl/SysUtils.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes count pairs of hex digits starting at line[start]; false on any other character.
bool DecodePairs(const std::string& line, size_t start, size_t count, Tarb& bytes)
{
    bytes.resize(count);
    for (size_t k = 0; k < count; ++k) {
        int high = HexDigit(line[start + 2 * k]);
        int low = HexDigit(line[start + 2 * k + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[k] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

unsigned ByteSum(const Tarb& bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return sum & 0xFFu;
}

// Big-endian bytes [first, first + size) as the 32-bit value they spell; 0x80000000 and up
// come out negative.
int32_t BigEndianAddress(const Tarb& bytes, size_t first, size_t size)
{
    uint32_t value = 0;
    for (size_t k = 0; k < size; ++k)
        value = (value << 8) | bytes[first + k];
    return static_cast<int32_t>(value);
}

} // namespace

void THEXfile::Open(const std::string& fileName)
{
    FLines.Clear();
    FLines.LoadFromFile(fileName);
    ResetState();
    const std::string extension = UpperCase(ExtractFileExt(fileName));
    if (extension == ".HEX")
        FFormat = FormatIntelHex;
    else if (extension == ".S19")
        FFormat = FormatSRecord;
    else
        throw Exception("Invalid file extension!");
}

void THEXfile::OpenText(const std::string& text, uint8_t format)
{
    FLines.SetText(text);
    ResetState();
    FFormat = format;
}

void THEXfile::ResetState()
{
    FLineIndex = 0;
    FPending.clear();
    FPendingLen = 0;
    FAddress = 0;
    FBaseAddress = 0;
    FStarted = false;
}

void THEXfile::ParseLine(Tarb& data, int32_t& address, int32_t& length, bool& end)
{
    data.clear();
    length = 0;
    end = false;
    // Lines that run out before an end record end the image; otherwise an image without
    // its end record would be read forever.
    if (FLineIndex >= FLines.Count()) {
        end = true;
        return;
    }
    const std::string line(FLines[FLineIndex]);
    const bool decoded = FFormat == FormatIntelHex ? ParseIntelHexLine(line, data, address, end)
                                                   : ParseSRecordLine(line, data, address, end);
    if (!decoded) {
        data.clear();
        end = false;
    }
    length = static_cast<int32_t>(data.size());
}

// Returns false for a line that is a fault; such a line yields nothing.
bool THEXfile::ParseIntelHexLine(const std::string& line, Tarb& data, int32_t& address, bool& end)
{
    // The start code is not checked: any first character stands for the colon.
    const size_t n = line.empty() ? 0 : (line.size() - 1) / 2;
    if (n < 4)
        return true;
    Tarb b;
    if (!DecodePairs(line, 1, n, b) || ByteSum(b) != 0)
        return false;
    // The count byte b[0] is not used: the line's own length decides how much data it holds.
    address = static_cast<int32_t>(static_cast<uint32_t>(b[1] * 256 + b[2]) + static_cast<uint32_t>(FBaseAddress));
    switch (b[3]) {
    case 0:
        if (n < 6)
            return false;
        data.assign(b.begin() + 4, b.begin() + static_cast<std::ptrdiff_t>(n - 1));
        return true;
    case 1:
        end = true;
        return true;
    case 2:
        if (n < 6)
            return false;
        FBaseAddress = b[4] * 4096 + b[5] * 16;
        return true;
    case 4:
        if (n < 6)
            return false;
        FBaseAddress = static_cast<int32_t>((static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16));
        return true;
    case 3:
    case 5:
        return true;
    default:
        return false;
    }
}

bool THEXfile::ParseSRecordLine(const std::string& line, Tarb& data, int32_t& address, bool& end)
{
    // Case matters only for the "S": the hex digits are read in either case.
    if (line.size() < 10 || (line[0] != 'S' && line[0] != 's'))
        return false;
    const char type = line[1];
    if (type < '0' || type > '9')
        return false;
    const size_t n = (line.size() - 2) / 2;
    Tarb b;
    // The checksum byte is in the sum: the ones' complement makes it 0xFF.
    if (!DecodePairs(line, 2, n, b) || ByteSum(b) != 0xFF)
        return false;
    switch (type) {
    case '1':
    case '2':
    case '3': {
        const size_t addressSize = static_cast<size_t>(type - '0') + 1;
        // Unlike Intel HEX, the count byte gives the data length; the bytes after b[count]
        // count in the checksum only.
        const size_t count = b[0];
        if (count < addressSize + 1 || count > n)
            return false;
        address = BigEndianAddress(b, 1, addressSize);
        data.assign(b.begin() + static_cast<std::ptrdiff_t>(1 + addressSize),
                    b.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    }
    case '9':
        end = true;
        return true;
    case '0':
    case '5':
    case '7':
    case '8':
        // Header, record count and the other start addresses: ignored; only S9 ends an image.
        return true;
    default:
        return false;
    }
}

void THEXfile::ReadAhead(Tarb& data, int32_t& address, int32_t& length, bool& end)
{
    for (;;) {
        ParseLine(data, address, length, end);
        if (length > 0 || end)
            return;
        ++FLineIndex;
    }
}

void THEXfile::GetAddress(int32_t& address, bool& end)
{
    end = false;
    Tarb data;
    int32_t recordAddress = 0;
    int32_t length = 0;
    bool atEnd = false;
    if (!FStarted) {
        FStarted = true;
        ReadAhead(data, recordAddress, length, atEnd);
        // An image without data: the address argument stays as it was.
        if (atEnd) {
            end = true;
            return;
        }
        FAddress = recordAddress;
        address = FAddress;
        return;
    }
    if (FPendingLen == 0) {
        ReadAhead(data, recordAddress, length, atEnd);
        // On the end record the address after the last byte is reported; the next
        // ReadBlock meets the end at once.
        if (!atEnd)
            FAddress = recordAddress;
    }
    address = FAddress;
}

int32_t THEXfile::TakePending(Tarb& data, int32_t delivered, int32_t count)
{
    const int32_t taken = std::min(FPendingLen, count - delivered);
    data.insert(data.end(), FPending.begin(), FPending.begin() + taken);
    FAddress = rtl::Add(FAddress, taken);
    if (taken < FPendingLen) {
        FPending.erase(FPending.begin(), FPending.begin() + taken);
        FPendingLen -= taken;
    } else {
        FPending.clear();
        FPendingLen = 0;
    }
    return delivered + taken;
}

int32_t THEXfile::ReadBlock(int32_t count, Tarb& data, int32_t& address, bool& end)
{
    end = false;
    if (count < 0)
        throw ERangeError();
    // Grown as bytes arrive rather than sized to count up front: a huge page size must not
    // allocate a huge block the image cannot fill.
    data.clear();
    if (count == 0)
        return 0;
    address = FAddress;

    int32_t delivered = TakePending(data, 0, count);
    if (delivered == count)
        return count;

    Tarb record;
    int32_t recordAddress = 0;
    int32_t length = 0;
    bool atEnd = false;
    for (;;) {
        ParseLine(record, recordAddress, length, atEnd);
        ++FLineIndex;
        if (atEnd) {
            end = true;
            return delivered;
        }
        if (length == 0)
            continue;
        FPending.swap(record);
        FPendingLen = length;
        // The first record of a block needs no comparison: GetAddress stopped on it.
        if (delivered > 0 && recordAddress != FAddress) {
            FAddress = recordAddress;
            return delivered;
        }
        delivered = TakePending(data, delivered, count);
        if (delivered == count)
            return count;
    }
}
