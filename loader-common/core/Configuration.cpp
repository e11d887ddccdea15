#include "loader-common/core/Configuration.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "rtl/Checked.h"
#include "rtl/Dialogs.h"
#include "rtl/Files.h"
#include "rtl/SysUtils.h"

namespace {

// A configuration file's lines, blanks removed, with the file's name for the messages.
class TConfigFile {
public:
    TConfigFile(std::string text, const std::string& fileName) : FFileName(fileName)
    {
        // Only the blank goes; tabs and every other character stay part of names and values.
        // Removed from the text itself, so that a large file is held once.
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        FLines.SetText(std::move(text));
    }

    // An empty value counts as absent.
    bool Has(const char* key) const { return !Find(key).text.empty(); }

    int32_t Integer(const char* key) const
    {
        const TValue value = Find(key);
        const std::string text(value.text);
        int32_t result = 0;
        if (!TryStrToInt(text, result))
            Refuse(EConvertError::InvalidInteger(text), key, value.text.empty() ? Absence(value) : "");
        return result;
    }

    // Byte k is "$" and the value's characters 2k and 2k+1, converted as an integer. Bytes are
    // stored as they convert, so a failure keeps the bytes before it.
    void HexBytes(const char* key, uint8_t* target, int32_t count) const
    {
        const TValue value = Find(key);
        for (int32_t k = 0; k < count; ++k) {
            const size_t first = 2 * static_cast<size_t>(k);
            // A short value fails where its first missing character would be.
            if (value.text.size() < first + 2) {
                const std::string given = IntToStr(static_cast<int64_t>(value.text.size()));
                Refuse(ERangeError(), key,
                       value.text.empty() ? Absence(value)
                                          : given + " hex digits given, " + IntToStr(2 * int64_t{count}) + " needed");
            }
            const std::string pair = "$" + std::string(value.text.substr(first, 2));
            int32_t byte = 0;
            if (!TryStrToInt(pair, byte))
                Refuse(EConvertError::InvalidInteger(pair), key, "byte " + IntToStr(k + 1) + " is not two hex digits");
            target[k] = rtl::ToByte(byte);
        }
    }

    void RequireEarlierKeyPart(const char* key, const char* earlier) const
    {
        // Without the earlier part the cipher would be keyed with whatever its area holds.
        if (!Has(earlier))
            Refuse(Exception(std::string("Key part ") + key + " is given without " + earlier), key, "");
    }

private:
    struct TValue {
        bool present;
        std::string_view text;
    };

    // The first line with this name counts.
    TValue Find(const char* key) const
    {
        const int32_t index = FLines.IndexOfName(key);
        if (index < 0)
            return {false, {}};
        const std::string_view line = FLines[index];
        return {true, line.substr(line.find('=') + 1)};
    }

    static std::string Absence(const TValue& value) { return value.present ? "empty" : "missing"; }

    // Raises the run-time's error of the same class with the key, the file and, where its own
    // text does not say it, what is wrong with the value.
    template <class E>
    [[noreturn]] void Refuse(const E& error, const char* key, const std::string& fault) const
    {
        std::string where = std::string(" (") + key + " in the configuration";
        if (!FFileName.empty())
            where += " file \"" + FFileName + "\"";
        if (!fault.empty())
            where += ": " + fault;
        throw E(error.Message() + where + ")");
    }

    TStringList FLines;
    std::string FFileName;
};

bool TestBit(const uint8_t* buf, int32_t bit) { return (buf[bit / 8] & (0x80 >> (bit % 8))) != 0; }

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

void ReadConfigurationText(std::string text, const std::string& fileName, TLoaderConfig& config, TRijndael& aes)
{
    const TConfigFile file(std::move(text), fileName);

    // Every read starts from zero, as the first one does, so that a build depends on its own
    // file alone: an absent initial vector is zero, not the one of the file read before. Only
    // the builders' page size waits for a read that succeeds.
    const int32_t workPageSize = config.FWorkPageSize;
    config = TLoaderConfig{};
    config.FWorkPageSize = workPageSize;

    config.FPageSize = file.Integer("PAGE_SIZE");
    // Must convert although nothing uses it.
    file.Integer("MEM_SIZE");

    // The size grows only once a whole key part has been read.
    if (file.Has("KEY1")) {
        file.HexBytes("KEY1", config.FKey, 18);
        config.FKeySize += 128;
    }
    if (file.Has("KEY2")) {
        file.RequireEarlierKeyPart("KEY2", "KEY1");
        file.HexBytes("KEY2", config.FKey + 18, 9);
        config.FKeySize += 64;
    }
    if (file.Has("KEY3")) {
        file.RequireEarlierKeyPart("KEY3", "KEY2");
        file.HexBytes("KEY3", config.FKey + 27, 9);
        config.FKeySize += 64;
    }
    if (file.Has("INITIAL_VECTOR"))
        file.HexBytes("INITIAL_VECTOR", config.FInitVector, 16);
    file.HexBytes("SIGNATURE", config.FSignature, 4);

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
    ReadConfigurationText(ReadFileText(configFileName), configFileName, config, aes);
}
