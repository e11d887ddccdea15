#include <gtest/gtest.h>

#include "cipher/Base64.h"

namespace {

// RFC 4648 section 10: input, encoding.
const std::pair<const char*, const char*> Rfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, Rfc4648Vectors)
{
    for (const auto& [plain, encoded] : Rfc4648) {
        EXPECT_EQ(Base64EncodeString(plain), encoded);
        EXPECT_EQ(Base64DecodeString(encoded), plain);
    }
}

TEST(Base64, AllByteValuesRoundTrip)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    const std::string encoded = Base64EncodeString(bytes);
    EXPECT_EQ(encoded.size(), 344u);
    EXPECT_EQ(encoded.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(Base64DecodeString(encoded), bytes);
}

TEST(Base64, ByteRoutinesReturnTheirCounts)
{
    char text[8];
    EXPECT_EQ(Base64EncodeBytes("fooba", text, 5), 8);
    EXPECT_EQ(std::string(text, 8), "Zm9vYmE=");
    char bytes[6];
    EXPECT_EQ(Base64DecodeBytes("Zm9vYmE=", bytes, 8), 5);
    EXPECT_EQ(Base64DecodeBytes("Zm9", bytes, 3), 0);
}

// The pad mark 255 enters the byte formulas wherever "=" stands.
TEST(Base64, DecodingRules)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Z", ""},
        {"Zm9", ""},
        {"Zm9vY", "foo"}, // the rest after the whole groups is ignored
        {"Zm9vYmE", "foo"},
        {"QQ=B", "A"},        // "=" third ends the group whatever is fourth
        {"QUI=", "AB"},       // "=" fourth ends it after two bytes
        {"QQ==QUJD", "AABC"}, // a padded group does not end the text
        {"QUI=Zm8=Zg==", "ABfof"},
        {"=A==", "\xFC"},                         // top six bits all ones
        {"A=AA", std::string("\x0F\xF0\x00", 3)}, // low four of the first, top four of the second
        {"====", "\xFF"},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64DecodeString(text), bytes);
    }
}

} // namespace
