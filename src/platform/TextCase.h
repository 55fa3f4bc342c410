#pragma once
// Letter case of UTF-8 texts, independent of the Linux locale: ASCII, the Latin-1
// letters and Latin Extended-A (every letter the suite's CP1252 texts can hold).
// Other characters, and bytes that are not valid UTF-8, stay as they are.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// One character in upper and in lower case, as the two above map it.
char32_t UpperCodePoint(char32_t c);
char32_t LowerCodePoint(char32_t c);
// The canonical decomposition (NFD) of a letter of those ranges: its base letter and its
// combining mark ("é" is "e" and U+0301); nothing for a character that has none.
std::optional<std::pair<char32_t, char32_t>> Decomposed(char32_t c);
// The letter that a base letter and a combining mark compose to (NFC), if there is one.
std::optional<char32_t> Composed(char32_t base, char32_t mark);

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
