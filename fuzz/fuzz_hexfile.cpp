// The image reader over arbitrary text in either format, read the way the stream builder
// reads it: page-sized blocks until the reader reports the end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "loader-a/core/HEX_loader.h"
#include "rtl/SysUtils.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: format; second: page size from 1 to 256.
    const uint8_t format = data[0] & 1;
    const int32_t pageSize = data[1] + 1;
    THEXfile reader;
    reader.OpenText(std::string(reinterpret_cast<const char*>(data + 2), size - 2), format);

    // A damaged record and lines that run out before the end record raise the reader's
    // Exception, data past the top of the signed 32-bit address range the overflow error: all
    // are answers, not faults.
    try {
        int64_t delivered = 0;
        for (;;) {
            int32_t address = 0;
            bool end = false;
            reader.GetAddress(address, end);
            if (end)
                break;
            const int32_t room = pageSize - address % pageSize;
            Tarb block;
            int32_t blockAddress = 0;
            const int32_t n = reader.ReadBlock(room, block, blockAddress, end);
            Require(n >= 0 && n <= room && static_cast<size_t>(n) == block.size());
            Require(blockAddress == address);
            delivered += n;
            // Every block delivers at least one byte of the input or ends the image.
            Require(delivered <= static_cast<int64_t>(size));
            if (n == 0 || end)
                break;
        }
    } catch (const Exception&) {
    }
    return 0;
}
