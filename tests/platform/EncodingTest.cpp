/*
 * Checks the CP1252 and Base64 conversions. The CP1252 converters are compared against
 * hand-written cases and against iconv. The iconv runs go through a helper that replaces each
 * rejected sequence with '?', and they cover whole Unicode blocks, malformed sequences, random
 * byte strings and every CP1252 byte. The Base64 tests cover padding, line breaks and rejected
 * input.
 */
#include "platform/Base64.h"
#include "platform/Encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <utility>
#include <vector>
#include <string_view>

using namespace platform;

namespace {

// The C library's converter run over the whole text, each sequence it rejects replaced
// by "?" after skipping the bytes of that sequence (for UTF-8: its lead byte and the
// continuation bytes that follow, up to the length the lead byte announces).
std::string ByIconv(const char* to, const char* from, std::string_view input) {
    const bool utf8 = std::string_view(from) == "UTF-8";
    const auto skip = [&](std::string_view rest) -> size_t {
        // Only a UTF-8 source has multi-byte sequences; a CP1252 source skips one byte, so 0x81
        // becomes a single '?'.
        if (!utf8) return 1;
        const auto lead = static_cast<unsigned char>(rest.front());
        // The lead byte gives the length: F0 to F7 means four, E0 to EF three, C0 to DF two,
        // anything else one. The sequence is skipped whole only if all its continuation bytes are
        // present and have the form 10xxxxxx; otherwise just the lead byte is skipped.
        const size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > rest.size()) return 1;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
        return length;
    };
    const iconv_t handle = iconv_open(to, from);
    std::string out;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char buffer[4096];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means the 4 KB buffer filled up, so the loop drains it again without adding a
        // '?'. Any other return besides -1 means iconv consumed the rest of the input.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // The min keeps the skip within the bytes that remain.
        const size_t skipped = std::min(inLeft, skip(std::string_view(in, inLeft)));
        in += skipped;
        inLeft -= skipped;
        out.push_back('?');
    }
    iconv_close(handle);
    return out;
}

// Encodes any code point, surrogates included, so the block test also feeds surrogate forms to
// both converters.
std::string Utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

TEST(Encoding, Utf8ToCp1252KeepsAccentsAndMarksWhatItCannotHold) {
    struct Case { std::string utf8; std::string cp1252; };
    // Each character CP1252 cannot hold becomes one '?', as does each truncated sequence or stray
    // byte.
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
    // 0x81 has no character in CP1252 and becomes '?'. Defined bytes, including 0x80, 0xA0 and
    // 0xFF, round-trip.
    EXPECT_EQ(Cp1252ToUtf8("a\x81" "b"), "a?b");
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8("\x80\xA0\xFF")), "\x80\xA0\xFF");
}

// The conversions follow the C library's converter byte for byte: every character (the
// surrogates' forms included), malformed and truncated sequences, and random bytes.
TEST(Encoding, ConversionsGiveWhatTheCLibrarysConverterGives) {
    // The whole basic plane, and both ends of every other plane (the language tags too).
    std::vector<std::pair<char32_t, char32_t>> ranges{{0, 0xFFFF}, {0xE0000, 0xE00FF}};
    // For each supplementary plane, its first and last 256 code points.
    for (char32_t plane = 0x10000; plane <= 0x100000; plane += 0x10000)
        ranges.insert(ranges.end(), {{plane, plane + 0xFF}, {plane + 0xFF00, plane + 0xFFFF}});
    for (const auto& [first, last] : ranges) {
        for (char32_t block = first; block <= last; block += 0x100) {
            std::string text;
            // Each 256-code-point block is converted as one string, so a failure reports its
            // block.
            for (char32_t c = block; c < block + 0x100; ++c) text += Utf8Of(c);
            ASSERT_EQ(Utf8ToCp1252(text), ByIconv("WINDOWS-1252", "UTF-8", text))
                << "block from U+" << std::hex << static_cast<unsigned>(block);
        }
    }
    const std::string malformed[] = {
        "\xC0\x80", "\xC1\xBF", "\xC2\xA9", "\xE0\x82\xA9", "\xF0\x80\x82\xA9", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xBF", "\xE2\x82", "\xE2\x82" "A", "\xF0\x9F\x98",
        "\xED\xA0\x80\xED\xB0\x80", "a\xE2\x82\xAC" "b\xC3",
    };
    for (const auto& text : malformed) EXPECT_EQ(Utf8ToCp1252(text), ByIconv("WINDOWS-1252", "UTF-8", text)) << text;

    // The fixed seed keeps the random cases the same on every run.
    std::mt19937 random(1252);
    const unsigned char leads[] = {0x41, 0x80, 0xBF, 0xC0, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = static_cast<int>(random() % 9); n > 0; --n)
            text += static_cast<char>(random() % 2 ? leads[random() % sizeof leads] : 0x80 + random() % 0x40);
        ASSERT_EQ(Utf8ToCp1252(text), ByIconv("WINDOWS-1252", "UTF-8", text)) << testing::PrintToString(text);
    }

    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    // All 256 bytes at once, so undefined bytes are compared in the same string as defined ones.
    EXPECT_EQ(Cp1252ToUtf8(everyByte), ByIconv("UTF-8", "WINDOWS-1252", everyByte));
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
    // A CR LF inside the text is skipped. Three characters with no padding throw.
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_THROW(Base64Decode("Zm9"), std::invalid_argument);
}

TEST(Base64, RefusesPaddingInsideTheTextAndImpossibleLengths) {
    // Padding before the end of the data, extra padding, a stray character, or a length that
    // leaves one character over all throw invalid_argument.
    for (const std::string bad :
         {"====", "A===", "AA=A", "Zg==Zg==", "Zm8=\r\nZm9v", "Zg=\r\n=Zm8=", "=Zm8", "Zm9v=", "Zm9vY", "Zm*v"})
        EXPECT_THROW(Base64Decode(bad), std::invalid_argument) << bad;
    EXPECT_EQ(Base64Decode("Zm9v\r\nZg=\r\n=\r\n"), "foof");  // line breaks around the padding are no text
}
