/*
 * Checks the text helpers: AnsiUpperCase and AnsiLowerCase on whole strings, AppendUtf8 and
 * NextCodePoint on single code points, and Decomposed, Composed, UpperCodePoint and LowerCodePoint
 * on Latin letters.
 */
#include "platform/TextCase.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextCase, MapsAsciiLatin1AndLatinExtendedAAndLeavesTheRest) {
    struct Case { std::string text, upper, lower; };
    // Letters with no case partner here, such as "ß", "×", "÷" and "€", stay unchanged; "İ" lowers
    // to "i", and "ı" uppers to "I".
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
    // One code point each of one, two, three and four UTF-8 bytes.
    for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
        std::string text;
        AppendUtf8(text, c);
        std::size_t position = 0;
        bool valid = false;
        EXPECT_EQ(NextCodePoint(text, position, &valid), c);
        EXPECT_TRUE(valid);
        // Position ends past the whole sequence, ready for the next character.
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
        // For a malformed sequence the value returned is its first byte, valid is false, and
        // length is how far position moves.
        EXPECT_EQ(NextCodePoint(c.text, position, &valid), static_cast<unsigned char>(c.text[0])) << c.text;
        EXPECT_FALSE(valid) << c.text;
        EXPECT_EQ(position, c.length) << c.text;
    }
}

// Latin letters and their canonical decompositions (NFD), both ways and in both cases.
TEST(TextCase, AccentedLettersDecomposeIntoTheirBaseAndMarkAndComposeBack) {
    const struct {
        char32_t letter, base, mark;
    } cases[] = {{U'é', U'e', 0x301}, {U'É', U'E', 0x301}, {U'ç', U'c', 0x327}, {U'ÿ', U'y', 0x308},
                 {U'Ÿ', U'Y', 0x308}, {U'ž', U'z', 0x30C}, {U'İ', U'I', 0x307}, {U'ő', U'o', 0x30B}};
    for (const auto& c : cases) {
        EXPECT_EQ(Decomposed(c.letter), std::pair(c.base, c.mark)) << static_cast<unsigned>(c.letter);
        EXPECT_EQ(Composed(c.base, c.mark), c.letter) << static_cast<unsigned>(c.letter);
    }
    // Every letter from U+00C0 to U+017F that decomposes must compose back to itself.
    for (char32_t letter = 0xC0; letter <= 0x17F; ++letter) {
        const auto parts = Decomposed(letter);
        if (parts) {
            EXPECT_EQ(Composed(parts->first, parts->second), letter) << static_cast<unsigned>(letter);
        }
    }
    // Letters without a canonical decomposition, and those outside the range, return nothing.
    for (const char32_t none : {U'Æ', U'ß', U'ø', U'Ł', U'a', U'€'}) EXPECT_FALSE(Decomposed(none));
    EXPECT_FALSE(Composed(U'i', 0x307));  // "İ" is the capital of "i", not its composition
    // No precomposed letter exists for this pair, so nothing is returned.
    EXPECT_FALSE(Composed(U'q', 0x301));
    EXPECT_EQ(UpperCodePoint(U'ÿ'), U'Ÿ');
    EXPECT_EQ(LowerCodePoint(U'Ž'), U'ž');
}
