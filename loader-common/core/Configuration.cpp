#include "loader-common/core/Configuration.h"

#include <algorithm>

#include "rtl/Checked.h"
#include "rtl/Dialogs.h"
#include "rtl/SysUtils.h"

namespace {

// An empty value counts as absent.
bool HasValue(const TStringList& lines, const std::string& name)
{
    return !lines.Values(name).empty();
}

// Byte k is "$" and the value's characters 2k and 2k+1, converted as an integer. Bytes are
// stored as they convert, so a failure keeps the bytes before it.
void ReadHexBytes(const std::string& value, uint8_t* target, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        size_t first = 2 * static_cast<size_t>(k);
        // A short value fails where its first missing character would be.
        if (value.size() < first + 2)
            throw ERangeError();
        target[k] = rtl::ToByte(StrToInt("$" + value.substr(first, 2)));
    }
}

void RequireEarlierKeyPart(const TStringList& lines, const std::string& name, const std::string& earlier)
{
    // Without the earlier part the cipher would be keyed with whatever its area last held.
    if (!HasValue(lines, earlier))
        throw Exception("Key part " + name + " is given without " + earlier);
}

bool TestBit(const uint8_t* buf, int32_t bit)
{
    return (buf[bit / 8] & (0x80 >> (bit % 8))) != 0;
}

void SetBit(uint8_t* buf, int32_t bit, bool on)
{
    const auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if (on)
        buf[bit / 8] = static_cast<uint8_t>(buf[bit / 8] | mask);
    else
        buf[bit / 8] = static_cast<uint8_t>(buf[bit / 8] & ~mask);
}

} // namespace

void PackKeyBits(uint8_t* buf, int32_t last)
{
    const int32_t bitCount = 8 * (last + 1);
    int32_t out = 0;
    // The output never overtakes the input, so no bit is overwritten before it is read.
    for (int32_t in = 0; in < bitCount; ++in) {
        if ((in + 1) % 9 == 0)
            continue;
        SetBit(buf, out, TestBit(buf, in));
        ++out;
    }
}

void ReadConfigurationLines(const TStringList& fileLines, TLoaderConfig& config, TRijndael& aes)
{
    // Only the blank goes; tabs and every other character stay part of names and values.
    TStringList lines;
    std::string compact;
    for (int32_t i = 0; i < fileLines.Count(); ++i) {
        compact.assign(fileLines[i]);
        compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
        lines.Add(compact);
    }

    // Every read starts from zero, as the first one does, so that a build depends on its own
    // file alone: an absent initial vector is zero, not the one of the file read before. Only
    // the builders' page size waits for a read that succeeds.
    const int32_t workPageSize = config.FWorkPageSize;
    config = TLoaderConfig{};
    config.FWorkPageSize = workPageSize;

    config.FPageSize = StrToInt(lines.Values("PAGE_SIZE"));
    // Must convert although nothing uses it.
    StrToInt(lines.Values("MEM_SIZE"));

    // The size grows only once a whole key part has been read.
    if (HasValue(lines, "KEY1")) {
        ReadHexBytes(lines.Values("KEY1"), config.FKey, 18);
        config.FKeySize += 128;
    }
    if (HasValue(lines, "KEY2")) {
        RequireEarlierKeyPart(lines, "KEY2", "KEY1");
        ReadHexBytes(lines.Values("KEY2"), config.FKey + 18, 9);
        config.FKeySize += 64;
    }
    if (HasValue(lines, "KEY3")) {
        RequireEarlierKeyPart(lines, "KEY3", "KEY2");
        ReadHexBytes(lines.Values("KEY3"), config.FKey + 27, 9);
        config.FKeySize += 64;
    }
    if (HasValue(lines, "INITIAL_VECTOR"))
        ReadHexBytes(lines.Values("INITIAL_VECTOR"), config.FInitVector, 16);
    ReadHexBytes(lines.Values("SIGNATURE"), config.FSignature, 4);

    // Keying here, once per build, also restarts the CBC chain from the initial vector.
    if (config.FKeySize != 0) {
        PackKeyBits(config.FKey, 35);
        aes.InitCipher(config.FKey, static_cast<uint32_t>(config.FKeySize), config.FInitVector);
    }
    config.FWorkPageSize = config.FPageSize;
}

void ReadConfiguration(const std::string& configFileName, TLoaderConfig& config, TRijndael& aes)
{
    if (configFileName.empty()) {
        rtl::ShowMessage("Configuration file?");
        Abort();
    }
    TStringList lines;
    lines.LoadFromFile(configFileName);
    ReadConfigurationLines(lines, config, aes);
}
