#include "platform/Base64.h"
#include "platform/Encoding.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Encoding, Utf8ToCp1252KeepsAccentsAndMarksWhatItCannotHold) {
    struct Case { std::string utf8; std::string cp1252; };
    const Case cases[] = {
        {"abc", "abc"},
        {"Configuração", "Configura\xE7\xE3o"},
        {"€", "\x80"},
        {"日本", "??"},
        {"a\xC3", "a?"},          // truncated sequence
        {"\xFF" "b", "?b"},       // stray byte
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Encoding, Cp1252RoundTripsAndUndefinedBytesBecomeQuestionMarks) {
    EXPECT_EQ(Cp1252ToUtf8("Configura\xE7\xE3o"), "Configuração");
    EXPECT_EQ(Cp1252ToUtf8("a\x81" "b"), "a?b");
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8("\x80\xA0\xFF")), "\x80\xA0\xFF");
}

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"TDataServerMethods.EventosOne", "VERhdGFTZXJ2ZXJNZXRob2RzLkV2ZW50b3NPbmU="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_THROW(Base64Decode("Zm9"), std::invalid_argument);
}
