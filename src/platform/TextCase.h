#pragma once
// Letter case of UTF-8 texts, independent of the Linux locale: ASCII, the Latin-1
// letters and Latin Extended-A (every letter the suite's CP1252 texts can hold).
// Other characters, and bytes that are not valid UTF-8, stay as they are.
#include <string>
#include <string_view>

namespace platform {

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// One code point as UTF-8, and the code point that starts `text` at `position`
// (advancing past it). A malformed sequence (a stray byte, an overlong form, a surrogate,
// a value past U+10FFFF) is taken whole where its bytes have a sequence's shape, else its
// first byte alone, and returned as that byte's value, with `valid` (when given) set to
// false: one malformed character, as the C library's converter reads it.
void AppendUtf8(std::string& target, char32_t codePoint);
char32_t NextCodePoint(std::string_view text, std::size_t& position, bool* valid = nullptr);
// How many characters (code points, as NextCodePoint reads them) the text holds.
std::size_t CharCount(std::string_view text);

// The first `characters` characters of a UTF-8 text (all of it when it is shorter), as a
// column of that many characters keeps it.
std::string Utf8Left(std::string_view text, std::size_t characters);

} // namespace platform
