#include "foundation/uAux.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

TEST(SplitStringAux, SplitsOnTheWholeSeparatorUpToTheLimit) {
    struct Case { const char* separator; const char* text; int max; Lines trechos; };
    const Case cases[] = {
        {",", "a,b,", 0, {"a", "b", ""}},
        {",", "a,b,c", 2, {"a", "b"}},
        {",", "a,b", 2, {"a", "b"}},
        {",", ",,", 0, {"", "", ""}},
        {",", "abc", 0, {"abc"}},
        {"\r\n", "x\r\ny\nz", 0, {"x", "y\nz"}},
        {"::", "a:::b", 0, {"a", ":b"}},
        {"", "a,b", 0, {"a,b"}},
        {",", "", 0, {}},
        {",", "a,b", -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitStringAux(c.separator, c.text, c.max), c.trechos) << c.text << " max " << c.max;
}

TEST(CompletaString, WrapsAtTheWidthAndFillsEachLine) {
    struct Case { const char* name; const char* text; const char* fill; int width; bool right; Lines lines; };
    const Case cases[] = {
        {"fill on the left", "ab", "*", 5, false, {"***ab"}},
        {"blank text counts as a hyphen", "   ", "*", 5, true, {"-****"}},
        {"separator", "--", "-", 75, true, {std::string(75, '-')}},
        {"leading blanks go when filling on the left", "  ab ", "*", 5, false, {"**ab "}},
        {"trailing blanks go when filling on the right", " ab  ", "*", 5, true, {" ab**"}},
        {"a line ending in a blank is one longer", "aaa bbb cccc", "*", 7, true, {"aaa ****", "bbb ****", "cccc***"}},
        {"a line that fits exactly stays whole", "aaa bbb", "*", 7, true, {"aaa bbb"}},
        {"broken only when a character goes past the width", "aaa bbb c", "*", 7, true, {"aaa ****", "bbb c**"}},
        {"a break character past the width is not kept", "aaaa bbb-cc", "*", 8, true, {"aaaa ****", "bbb-cc**"}},
        {"a break character at the width ends the line", "aaa bb cc", "", 7, true, {"aaa bb ", "cc"}},
        {"blanks after the break open the next line", "aaa   bbbbbbbbbb", "*", 5, true, {"aaa  **", " bbbbbbbbbb"}},
        {"blanks that begin a line never end it", "  bbbbbbbb c", "*", 5, true, {"  bbbbbbbb ", "c****"}},
        {"break after a hyphen", "abc-def", "*", 5, true, {"abc-*", "def**"}},
        {"break after a tab", "ab\tcdef", "", 4, true, {"ab\t", "cdef"}},
        {"a longer word stays whole", "abcdefghij kl", "*", 5, true, {"abcdefghij ", "kl***"}},
        {"existing line breaks stay", "a\r\nb", "*", 3, true, {"a**", "b**"}},
        {"no break inside quotes", "ab 'c d e f' gh", "", 6, true, {"ab ", "'c d e f' ", "gh"}},
        {"an unclosed quote keeps the rest together", "ab \"c d e f gh", "", 6, true, {"ab \"c d e f gh"}},
        {"widths count characters", "ação", "*", 6, true, {"ação**"}},
        {"fill text of two characters", "ab", "xy", 4, true, {"abxyxy"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompletaString(c.text, c.fill, c.width, c.right, false).Strings, c.lines) << c.name;
}

TEST(CompletaString, TheJoinedTextHasNoSeparatorsWithoutLineBreaks) {
    // The fill follows the line as stored, its breaking blank included.
    EXPECT_EQ(CompletaString("aaa bbb", "*", 4, true, true).Text(), "aaa *bbb*");
    EXPECT_EQ(CompletaString("aaa bbb", "*", 4, true, false).Text(), "aaa *\r\nbbb*\r\n");
}
