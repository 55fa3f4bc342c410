#include "platform/TextCase.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextCase, MapsAsciiLatin1AndLatinExtendedAAndLeavesTheRest) {
    struct Case { std::string text, upper, lower; };
    const Case cases[] = {
        {"João da Silva", "JOÃO DA SILVA", "joão da silva"},
        {"ÀÉÎÕÜÇÑ àéîõüçñ", "ÀÉÎÕÜÇÑ ÀÉÎÕÜÇÑ", "àéîõüçñ àéîõüçñ"},
        {"ÿŸ", "ŸŸ", "ÿÿ"},
        {"Šš Œœ Žž Łł", "ŠŠ ŒŒ ŽŽ ŁŁ", "šš œœ žž łł"},
        {"İı", "İI", "iı"},
        {"×÷ß 123 €", "×÷ß 123 €", "×÷ß 123 €"},
        {"a\xC3" "b\xFF", "A\xC3" "B\xFF", "a\xC3" "b\xFF"},  // stray bytes stay as they are
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiUpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(AnsiLowerCase(c.text), c.lower) << c.text;
    }
}

TEST(TextCase, CodePointsRoundTripThroughUtf8) {
    for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
        std::string text;
        AppendUtf8(text, c);
        std::size_t position = 0;
        bool valid = false;
        EXPECT_EQ(NextCodePoint(text, position, &valid), c);
        EXPECT_TRUE(valid);
        EXPECT_EQ(position, text.size());
    }
}

// A malformed character is one, whatever kind: a sequence of the right shape whole (an
// overlong form, a surrogate, a value past U+10FFFF), a stray byte alone.
TEST(TextCase, EachMalformedSequenceIsOneCharacterThatIsNotValid) {
    const struct {
        std::string text;
        std::size_t length;
    } cases[] = {{"\xE9x", 1}, {"\x80", 1}, {"\xC0\xAF", 2}, {"\xE0\x80\xAF", 3}, {"\xF0\x80\x80\xAF", 4},
                 {"\xED\xA0\x80", 3}, {"\xED\xBF\xBF", 3}, {"\xF4\x90\x80\x80", 4}, {"\xE2\x82", 1}};
    for (const auto& c : cases) {
        std::size_t position = 0;
        bool valid = true;
        EXPECT_EQ(NextCodePoint(c.text, position, &valid), static_cast<unsigned char>(c.text[0])) << c.text;
        EXPECT_FALSE(valid) << c.text;
        EXPECT_EQ(position, c.length) << c.text;
    }
}
