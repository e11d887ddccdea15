#pragma once
// The build state and steps behind OstremA's main window: configuration, packets, the
// program stream of an image and the protection-block stream. Qt-free; the window reads its
// controls into the plain inputs below and shows what the steps raise.

#include <array>
#include <cstdint>
#include <string>

#include "cipher/RijndaelCipher.h"
#include "loader-common/core/Configuration.h"
#include "loader-common/core/LoaderCoreBase.h"
#include "loader-a/core/HEX_loader.h"
#include "loader-a/core/LoaderTypes.h"
#include "loader-a/core/Packet.h"
#include "rtl/Classes.h"

struct TProgramStreamOptions {
    std::string ConfigFile;
    std::string ImageFile;
    // Pages are erased beforehand: no command 2 for short chunks.
    bool Erase = false;
    bool Uncrypted = false;
};

// The protection page's controls, read as they are, enabled or not.
struct TProtectionSettings {
    bool OpenUnprotected = true;
    bool ProtectionEnable = false;
    // Item index of the block selection; -1 when the text names no item.
    int32_t BlockIndex = 4;
    bool EnableRedir = true;
    bool EnableSecurity = false;
    bool EnableTempUnsec = false;
    // edKey1 .. edKey8, one or two hex digits each.
    std::array<std::string, 8> KeyTexts;
};

// Config, FUncrypted, FPacket (the last packet built) and the configuration reading are the
// common base's.
class TLoaderACore : public TLoaderCoreBase {
public:
    explicit TLoaderACore(TRijndael& aes);

    using TLoaderCoreBase::ReadConfiguration;
    // Appends one packet: count, signature, command record, zero byte, padding (encrypted
    // when the configuration gives a key and FUncrypted is false), CRC.
    void BuildPacket(int32_t command, int32_t address, const Tarb& data, TMemoryStream& stream);
    // Both fill `stream` (given new and empty); failures leave as exceptions. An image that
    // holds no data records, a damaged record, or an image cut off before its end record
    // stops the program stream's build.
    void BuildProgramStream(THEXfile& hexFile, const TProgramStreamOptions& options, TMemoryStream& stream);
    void BuildProtectionStream(const std::string& configFile, bool uncrypted, const TProtectionSettings& settings,
                               TMemoryStream& stream);
};
