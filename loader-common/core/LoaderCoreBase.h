#pragma once
// What the build cores of both loaders hold and do alike: the configuration as the last read
// left it, the build's choice of a plain stream, the packet buffer, and the configuration
// reading that keys the cipher once a build.

#include <cstdint>
#include <string>
#include <vector>

#include "cipher/RijndaelCipher.h"
#include "loader-common/core/Configuration.h"

class TLoaderCoreBase {
public:
    // FPageSize, FKey, FInitVector, FSignature, FKeySize and FWorkPageSize, as the
    // configuration reading leaves them.
    TLoaderConfig Config;
    // The plain-stream choice of the build in progress; packets stay plain while it holds.
    bool FUncrypted = false;
    // The packet buffer every packet of a build is assembled in; holds the last packet.
    std::vector<uint8_t> FPacket;

protected:
    explicit TLoaderCoreBase(TRijndael& aes) : FAES(aes) {}
    ~TLoaderCoreBase() = default;

    // Reads the file into Config and, when it gives a key, keys the cipher with a fresh chain;
    // an empty name shows "Configuration file?" and stops silently.
    void ReadConfiguration(const std::string& configFile);
    // A packet is encrypted when the configuration gives a key and the build is not plain.
    bool Encrypting() const { return Config.FKeySize != 0 && !FUncrypted; }

    // Keyed by the configuration reading; one CBC chain runs across a whole build.
    TRijndael& FAES;
};
