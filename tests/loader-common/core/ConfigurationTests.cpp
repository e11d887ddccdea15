// The configuration file: lookup rules, value syntax, partial updates on failure, key packing
// and the keying of the cipher.

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "CoreTestSupport.h"
#include "loader-common/core/Configuration.h"
#include "rtl/SysUtils.h"

using namespace coretest;

namespace {

const std::string Key1Hex = "0123456789ABCDEF0123456789ABCDEF0011";
const std::string Key2Hex = "FEDCBA987654321000";
const std::string Key3Hex = "A5A5A5A55A5A5A5A77";
const std::string IvHex = "000102030405060708090A0B0C0D0E0F";

// The error text of a read of the file "dev.cfg", or nothing when it succeeds.
std::optional<std::string> ReadError(const std::string& text, TLoaderConfig& config, TRijndael& aes)
{
    try {
        ReadConfigurationText(text, "dev.cfg", config, aes);
        return std::nullopt;
    } catch (const Exception& e) {
        return e.Message();
    }
}

struct SyntaxCase {
    const char* name;
    std::string text;
    // Empty when the read succeeds.
    std::string error;
    int32_t pageSize = 128;
    std::string signature = "A1B2C3D4";
};

class ConfigurationSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(ConfigurationSyntax, ReadsOrFailsAsTheFileSays)
{
    const SyntaxCase& c = GetParam();
    TLoaderConfig config;
    TRijndael aes;
    const std::optional<std::string> error = ReadError(c.text, config, aes);
    if (!c.error.empty()) {
        ASSERT_TRUE(error.has_value()) << "read succeeded";
        EXPECT_EQ(*error, c.error);
        return;
    }
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(config.FPageSize, c.pageSize);
    EXPECT_EQ(config.FWorkPageSize, c.pageSize);
    EXPECT_EQ(Bytes(config.FSignature, config.FSignature + 4), Hex(c.signature));
    EXPECT_EQ(config.FKeySize, 0);
    EXPECT_FALSE(aes.KeyReady());
}

const std::string Mem = "MEM_SIZE=65536\n";

// A refusal names the key and the file after the run-time's own text.
std::string In(const std::string& key, const std::string& fault = "")
{
    return " (" + key + " in the configuration file \"dev.cfg\"" + (fault.empty() ? "" : ": " + fault) + ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationSyntax,
    ::testing::Values(
        SyntaxCase{"Plain", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=A1B2C3D4\n", ""},
        SyntaxCase{"BlanksEverywhere", " PAGE _SIZE = 1 28\n" + Mem + "SIGNATURE = A1 B2 C3 D4 \n", ""},
        SyntaxCase{"LowerCaseNamesAndDigits", "page_size=128\nmem_size=1\nsignature=a1b2c3d4\n", ""},
        SyntaxCase{"DollarPageSize", "PAGE_SIZE=$80\n" + Mem + "SIGNATURE=A1B2C3D4\n", ""},
        SyntaxCase{"ZeroXPageSize", "PAGE_SIZE=0x80\n" + Mem + "SIGNATURE=A1B2C3D4\n", ""},
        SyntaxCase{"NegativeAndZeroPassOn", "PAGE_SIZE=-5\n" + Mem + "SIGNATURE=A1B2C3D4\n", "", -5},
        SyntaxCase{"ExtraCharactersIgnored", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=A1B2C3D4E5F\n", ""},
        SyntaxCase{"FirstDuplicateCounts", "PAGE_SIZE=64\nPAGE_SIZE=128\n" + Mem + "SIGNATURE=A1B2C3D4\n", "", 64},
        SyntaxCase{"OtherLinesIgnored",
                   "; comment\nCRC_ENABLE=NO\nPAGE_SIZE=128\nNOISE\n" + Mem + "SIGNATURE=A1B2C3D4\n", ""},
        SyntaxCase{"CrLfLines", "PAGE_SIZE=128\r\n" + std::string("MEM_SIZE=1\r\n") + "SIGNATURE=A1B2C3D4\r\n", ""},
        SyntaxCase{"EmptyFirstDuplicateIsAbsent", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=\nSIGNATURE=A1B2C3D4\n",
                   "Range check error" + In("SIGNATURE", "empty")},
        SyntaxCase{"TabBeforeEqualsHidesName", "PAGE_SIZE=128\n" + Mem + "SIGNATURE\t=A1B2C3D4\n",
                   "Range check error" + In("SIGNATURE", "missing")},
        SyntaxCase{"TabInsideHexValue", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=A1\tB2C3D4\n",
                   "'$\tB' is not a valid integer value" + In("SIGNATURE", "byte 2 is not two hex digits")},
        SyntaxCase{"NonHexPair", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=A1G2C3D4\n",
                   "'$G2' is not a valid integer value" + In("SIGNATURE", "byte 2 is not two hex digits")},
        SyntaxCase{"SignedPairIsNoHexPair", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=A1-2C3D4\n",
                   "'$-2' is not a valid integer value" + In("SIGNATURE", "byte 2 is not two hex digits")},
        SyntaxCase{"ShortSignature", "PAGE_SIZE=128\n" + Mem + "SIGNATURE=A1 B2 C3 D\n",
                   "Range check error" + In("SIGNATURE", "7 hex digits given, 8 needed")},
        SyntaxCase{"ShortKeyThree",
                   "PAGE_SIZE=128\n" + Mem + "KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\nKEY3=" + Key3Hex.substr(2) +
                       "\nSIGNATURE=A1B2C3D4\n",
                   "Range check error" + In("KEY3", "16 hex digits given, 18 needed")},
        SyntaxCase{"MissingSignature", "PAGE_SIZE=128\n" + Mem, "Range check error" + In("SIGNATURE", "missing")},
        SyntaxCase{"EmptyFile", "", "'' is not a valid integer value" + In("PAGE_SIZE", "missing")},
        SyntaxCase{"MissingPageSize", Mem + "SIGNATURE=A1B2C3D4\n",
                   "'' is not a valid integer value" + In("PAGE_SIZE", "missing")},
        SyntaxCase{"EmptyPageSize", "PAGE_SIZE = \n" + Mem + "SIGNATURE=A1B2C3D4\n",
                   "'' is not a valid integer value" + In("PAGE_SIZE", "empty")},
        SyntaxCase{"PageSizeWithUnit", "PAGE_SIZE=128 B\n" + Mem + "SIGNATURE=A1B2C3D4\n",
                   "'128B' is not a valid integer value" + In("PAGE_SIZE")},
        SyntaxCase{"MissingMemSize", "PAGE_SIZE=128\nSIGNATURE=A1B2C3D4\n",
                   "'' is not a valid integer value" + In("MEM_SIZE", "missing")},
        SyntaxCase{"KeyTwoWithoutKeyOne", "PAGE_SIZE=128\n" + Mem + "KEY2=" + Key2Hex + "\nSIGNATURE=A1B2C3D4\n",
                   "Key part KEY2 is given without KEY1" + In("KEY2")},
        SyntaxCase{"KeyThreeWithoutKeyTwo",
                   "PAGE_SIZE=128\n" + Mem + "KEY1=" + Key1Hex + "\nKEY3=" + Key3Hex + "\nSIGNATURE=A1B2C3D4\n",
                   "Key part KEY3 is given without KEY2" + In("KEY3")}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

std::string KeyedFile(const std::string& keys, const std::string& tail = "SIGNATURE=A1B2C3D4\n")
{
    return "PAGE_SIZE=256\nMEM_SIZE=32768\n" + keys + "INITIAL_VECTOR=" + IvHex + "\n" + tail;
}

// The cipher is keyed with the packed key and chained from the initial vector: its first
// CBC block equals OpenSSL's.
void ExpectCipherKeyedWith(TRijndael& aes, const Bytes& key, const Bytes& iv)
{
    Bytes block(32, 0x5A), ours(32);
    aes.EncryptCBC(block.data(), ours.data(), 32);
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc()
        : key.size() == 24                      ? EVP_aes_192_cbc()
                                                : EVP_aes_256_cbc();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes theirs(48);
    int len = 0;
    EVP_EncryptUpdate(ctx, theirs.data(), &len, block.data(), 32);
    EVP_CIPHER_CTX_free(ctx);
    theirs.resize(static_cast<size_t>(len));
    EXPECT_EQ(ours, theirs);
}

} // namespace

TEST(ConfigurationKeys, KeySizeAndPackedKeyForEachCombination)
{
    struct Case {
        std::string keys;
        int32_t bits;
        size_t inputBytes; // of KEY1, KEY2, KEY3 in that order
    };
    const Bytes input = Hex(Key1Hex + Key2Hex + Key3Hex);
    for (const Case& c :
         {Case{"KEY1=" + Key1Hex + "\n", 128, 18}, Case{"KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\n", 192, 27},
          Case{"key3=" + Key3Hex + "\nKEY1=" + Key1Hex + "\nKey2=" + Key2Hex + "\n", 256, 36}}) {
        SCOPED_TRACE(c.bits);
        TLoaderConfig config;
        TRijndael aes;
        ReadConfigurationText(KeyedFile(c.keys), "", config, aes);
        EXPECT_EQ(config.FKeySize, c.bits);
        ASSERT_TRUE(aes.KeyReady());
        // The areas of absent parts are still zero from the start.
        Bytes areas(36, 0);
        std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(c.inputBytes), areas.begin());
        Bytes expected = PackedKeyReference(areas);
        expected.resize(static_cast<size_t>(c.bits / 8));
        EXPECT_EQ(Bytes(config.FKey, config.FKey + expected.size()), expected);
        ExpectCipherKeyedWith(aes, expected, Hex(IvHex));
    }
}

TEST(ConfigurationKeys, FullKeyLeavesLastFourInputBytesBehindThePackedKey)
{
    TLoaderConfig config;
    TRijndael aes;
    ReadConfigurationText(KeyedFile("KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\nKEY3=" + Key3Hex + "\n"), "", config,
                          aes);
    const Bytes input = Hex(Key1Hex + Key2Hex + Key3Hex);
    EXPECT_EQ(Bytes(config.FKey, config.FKey + 32), PackedKeyReference(input));
    EXPECT_EQ(Bytes(config.FKey + 32, config.FKey + 36), Bytes(input.begin() + 32, input.end()));
}

TEST(ConfigurationKeys, PackKeyBitsMatchesNineBitGroups)
{
    // Every bit position is exercised by a pattern whose groups all differ.
    Bytes buffer(36);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>(i * 37 + 11);
    const Bytes input = buffer;
    PackKeyBits(buffer.data(), 35);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 32), PackedKeyReference(input));
    EXPECT_EQ(Bytes(buffer.begin() + 32, buffer.end()), Bytes(input.begin() + 32, input.end()));

    // Nine-bit groups 0x12|1, 0x34|0, 0x56|1, 0x78|1, 0x9A|0, 0xBC|0, 0xDE|1, 0xF0|0: the
    // ninth bits go; a buffer of one part keeps its last byte.
    Bytes part = Hex("129A15AF19A5E37BE0");
    PackKeyBits(part.data(), 8);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 8), Hex("123456789ABCDEF0"));
    EXPECT_EQ(part[8], 0xE0);
}

TEST(ConfigurationPartialUpdate, ShortKeyOneKeepsConvertedBytesButNoKeySize)
{
    TLoaderConfig config;
    config.FWorkPageSize = 77;
    // Left by an earlier keyed read: every read starts the size from 0.
    config.FKeySize = 256;
    TRijndael aes;
    const auto error = ReadError(KeyedFile("KEY1=" + Key1Hex.substr(0, 35) + "\n"), config, aes);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Range check error" + In("KEY1", "35 hex digits given, 36 needed"));
    const Bytes key1 = Hex(Key1Hex);
    EXPECT_EQ(Bytes(config.FKey, config.FKey + 17), Bytes(key1.begin(), key1.begin() + 17));
    EXPECT_EQ(config.FKey[17], 0);
    EXPECT_EQ(config.FKeySize, 0);
    EXPECT_EQ(config.FPageSize, 256);
    EXPECT_EQ(config.FWorkPageSize, 77);
    EXPECT_FALSE(aes.KeyReady());
}

TEST(ConfigurationPartialUpdate, MissingSignatureFailsAfterKeysAndVectorAreStored)
{
    TLoaderConfig config;
    TRijndael aes;
    const auto error = ReadError(KeyedFile("KEY1=" + Key1Hex + "\n", ""), config, aes);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Range check error" + In("SIGNATURE", "missing"));
    EXPECT_EQ(Bytes(config.FKey, config.FKey + 18), Hex(Key1Hex)); // stored, not yet packed
    EXPECT_EQ(Bytes(config.FInitVector, config.FInitVector + 16), Hex(IvHex));
    EXPECT_EQ(config.FWorkPageSize, 0);
    EXPECT_FALSE(aes.KeyReady());
}

// A user switching between two devices' files: what a read gives must not depend on the file
// read before it (its initial vector, key areas, signature or sizes).
TEST(ConfigurationRereads, ReadAfterAnotherGivesWhatAFirstReadGives)
{
    const std::string earlier =
        KeyedFile("KEY1=" + Key1Hex + "\nKEY2=" + Key2Hex + "\nKEY3=" + Key3Hex + "\n", "SIGNATURE=A1B2C3D4\n");
    const std::string head = "PAGE_SIZE=64\nMEM_SIZE=1\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"KeyWithoutVector", head + "KEY1=" + Key1Hex + "\nSIGNATURE=01020304\n"},
        {"TwoPartsWithoutVector", head + "KEY1=" + Key2Hex + Key3Hex + "\nKEY2=" + Key3Hex + "\nSIGNATURE=01020304\n"},
        {"NoKey", head + "SIGNATURE=01020304\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaderConfig first;
        TRijndael firstAes;
        ReadConfigurationText(c.text, "", first, firstAes);
        TLoaderConfig later;
        TRijndael laterAes;
        ReadConfigurationText(earlier, "", later, laterAes);
        ReadConfigurationText(c.text, "", later, laterAes);

        EXPECT_EQ(later.FPageSize, first.FPageSize);
        EXPECT_EQ(later.FWorkPageSize, first.FWorkPageSize);
        EXPECT_EQ(later.FKeySize, first.FKeySize);
        EXPECT_EQ(Bytes(later.FKey, later.FKey + 36), Bytes(first.FKey, first.FKey + 36));
        EXPECT_EQ(Bytes(later.FInitVector, later.FInitVector + 16), Bytes(first.FInitVector, first.FInitVector + 16));
        EXPECT_EQ(Bytes(later.FSignature, later.FSignature + 4), Bytes(first.FSignature, first.FSignature + 4));
        // The cipher is used only with a key; then both must chain alike.
        if (first.FKeySize != 0) {
            Bytes block(32, 0x5A), fromFirst(32), fromLater(32);
            firstAes.EncryptCBC(block.data(), fromFirst.data(), 32);
            laterAes.EncryptCBC(block.data(), fromLater.data(), 32);
            EXPECT_EQ(fromLater, fromFirst);
        }
    }
}

TEST(ConfigurationRereads, ReadWithoutKeysStartsTheKeySizeFromZero)
{
    TLoaderConfig config;
    TRijndael aes;
    ReadConfigurationText(KeyedFile("KEY1=" + Key1Hex + "\n"), "", config, aes);
    ReadConfigurationText("PAGE_SIZE=64\nMEM_SIZE=1\nSIGNATURE=01020304\n", "", config, aes);
    EXPECT_EQ(config.FKeySize, 0);
    EXPECT_EQ(config.FWorkPageSize, 64);
}

// Callers see the run-time's classes as before, and text that no file holds is named as the
// configuration alone.
TEST(ConfigurationRefusals, KeepTheRunTimeClassesAndNameTextWithoutAFile)
{
    TLoaderConfig config;
    TRijndael aes;
    EXPECT_THROW(ReadConfigurationText("PAGE_SIZE=x\n", "dev.cfg", config, aes), EConvertError);
    EXPECT_THROW(ReadConfigurationText("PAGE_SIZE=1\nMEM_SIZE=1\n", "dev.cfg", config, aes), ERangeError);
    try {
        ReadConfigurationText("PAGE_SIZE=1\nMEM_SIZE=1\nSIGNATURE=0102\n", "", config, aes);
        FAIL() << "no error";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "Range check error (SIGNATURE in the configuration: 4 hex digits given, 8 needed)");
    }
}

TEST(ConfigurationFile, EmptyNameAsksAndAbortsSilently)
{
    MessageRecorder recorder;
    TLoaderConfig config;
    config.FPageSize = 5;
    TRijndael aes;
    EXPECT_THROW(ReadConfiguration("", config, aes), EAbort);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].first, rtl::MessageKind::Plain);
    EXPECT_EQ(recorder.shown[0].second, "Configuration file?");
    EXPECT_EQ(config.FPageSize, 5);
}

TEST(ConfigurationFile, ReadsTheNamedFileAndNamesAMissingOne)
{
    TempDir dir;
    TLoaderConfig config;
    TRijndael aes;
    ReadConfiguration(dir.Write("device.cfg", "PAGE_SIZE = 512\r\nMEM_SIZE = 0x8000\r\nSIGNATURE = 0A 0B 0C 0D\r\n"),
                      config, aes);
    EXPECT_EQ(config.FWorkPageSize, 512);
    EXPECT_EQ(Bytes(config.FSignature, config.FSignature + 4), Hex("0A0B0C0D"));

    const std::string bad = dir.Write("bad.cfg", "PAGE_SIZE=12k\r\n");
    try {
        ReadConfiguration(bad, config, aes);
        FAIL() << "no error for a bad page size";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  "'12k' is not a valid integer value (PAGE_SIZE in the configuration file \"" + bad + "\")");
    }

    const std::string missing = dir.Path("missing.cfg");
    try {
        ReadConfiguration(missing, config, aes);
        FAIL() << "no error for a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << e.Message();
    }
}
