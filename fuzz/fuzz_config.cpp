// The configuration reader over arbitrary lines: it either fails with one of its exceptions
// or leaves a consistent key size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "loader-common/core/Configuration.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TStringList lines;
    lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
    TLoaderConfig config;
    TRijndael aes;
    try {
        ReadConfigurationLines(lines, config, aes);
    } catch (const Exception&) {
        return 0;
    }
    const int32_t bits = config.FKeySize;
    if (!(bits == 0 || bits == 128 || bits == 192 || bits == 256) || aes.KeyReady() != (bits != 0) ||
        config.FWorkPageSize != config.FPageSize)
        std::abort();
    return 0;
}
