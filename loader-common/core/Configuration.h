#pragma once
// The device's configuration file (name=value lines) and the key-bit packing. OstremB reads
// the same file with the same steps, so nothing here knows about either program's window.

#include <cstdint>
#include <string>

#include "cipher/RijndaelCipher.h"

// What a read leaves behind. Every read starts from zero; a failed read leaves the bytes it
// had already stored, and FWorkPageSize as it was.
struct TLoaderConfig {
    int32_t FPageSize = 0;
    uint8_t FKey[36] = {};
    uint8_t FInitVector[16] = {};
    uint8_t FSignature[4] = {};
    // Key size in bits; 0: no key, the packets stay plain.
    int32_t FKeySize = 0;
    // The page size the stream builders use; changes only when a read succeeds.
    int32_t FWorkPageSize = 0;
};

// Reads the named file into config and, when it gives a key, keys aes with a fresh chain.
// An empty name shows "Configuration file?" and ends through the silent abort.
void ReadConfiguration(const std::string& configFileName, TLoaderConfig& config, TRijndael& aes);

// The same steps over a file's text already in memory. fileName only names the file in the
// messages: each refusal adds the key and the file after the run-time's own text, e.g.
// "Range check error (SIGNATURE in the configuration file "dev.cfg": missing)"; without a
// name it says "in the configuration".
void ReadConfigurationText(std::string text, const std::string& fileName, TLoaderConfig& config, TRijndael& aes);

// Drops every ninth bit of buf[0 .. last], most significant first, closing up in place.
void PackKeyBits(uint8_t* buf, int32_t last);
