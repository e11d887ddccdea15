// The configuration reader over arbitrary text: it either fails with one of its exceptions,
// naming the file, or leaves a consistent key size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "loader-common/core/Configuration.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TLoaderConfig config;
    TRijndael aes;
    try {
        ReadConfigurationText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cfg", config, aes);
    } catch (const Exception& e) {
        if (e.Message().find(" in the configuration file \"fuzz.cfg\"") == std::string::npos)
            std::abort();
        return 0;
    }
    const int32_t bits = config.FKeySize;
    if (!(bits == 0 || bits == 128 || bits == 192 || bits == 256) || aes.KeyReady() != (bits != 0) ||
        config.FWorkPageSize != config.FPageSize)
        std::abort();
    return 0;
}
