#pragma once
// The five chaining modes as data, so one table of cases drives every mode.

#include <vector>

#include "HexBytes.h"
#include "cipher/RijndaelCipher.h"

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::ToHex;

using ModeRoutine = void (TBlockCipher::*)(const void*, void*, uint32_t);

struct ModeRoutines {
    TCiphermode mode;
    const char* name;
    ModeRoutine encrypt;
    ModeRoutine decrypt;
};

inline const ModeRoutines& Routines(TCiphermode mode)
{
    static const ModeRoutines all[] = {
        {cmCBC, "CBC", &TBlockCipher::EncryptCBC, &TBlockCipher::DecryptCBC},
        {cmCFB8bit, "CFB8", &TBlockCipher::EncryptCFB8bit, &TBlockCipher::DecryptCFB8bit},
        {cmCFBblock, "CFB128", &TBlockCipher::EncryptCFBblock, &TBlockCipher::DecryptCFBblock},
        {cmOFB, "OFB", &TBlockCipher::EncryptOFB, &TBlockCipher::DecryptOFB},
        {cmCTR, "CTR", &TBlockCipher::EncryptCTR, &TBlockCipher::DecryptCTR},
    };
    return all[mode];
}

inline const TCiphermode AllModes[] = {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR};

// Runs one routine over the input in calls of the given sizes (the last call takes the rest),
// into a separate buffer or in place.
inline Bytes RunInCalls(TBlockCipher& cipher, ModeRoutine routine, const Bytes& input,
                        const std::vector<size_t>& callSizes, bool inPlace)
{
    Bytes output = inPlace ? input : Bytes(input.size(), 0xEE);
    size_t offset = 0;
    for (size_t size : callSizes) {
        size = std::min(size, input.size() - offset);
        const uint8_t* in = inPlace ? output.data() + offset : input.data() + offset;
        (cipher.*routine)(in, output.data() + offset, static_cast<uint32_t>(size));
        offset += size;
    }
    const uint8_t* in = inPlace ? output.data() + offset : input.data() + offset;
    (cipher.*routine)(in, output.data() + offset, static_cast<uint32_t>(input.size() - offset));
    return output;
}
