/*
 * Maps UTF-8 text to upper or lower case one code point at a time, and splits or joins Latin
 * letters that carry one combining mark. MapCase decodes with NextCodePoint, passes each valid
 * code point through ToUpper or ToLower, re-encodes it with AppendUtf8, and copies malformed bytes
 * through untouched. Decomposed and Composed both search the one table of capitals through
 * FindDecomposition. That function derives each small letter from its capital with ToLower, so the
 * table and the case rules must agree.
 */
#include "platform/TextCase.h"

namespace platform {
namespace {

char32_t ToUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c == 0x131) return U'I';  // dotless i and I with dot pair with the ASCII letters, not each other
    // Small Latin-1 letters sit 0x20 above their capitals. 0xF7, the division sign, is not a
    // letter, and the capital of 0xFF lies outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // In these ranges each capital is even and its small letter is the odd code point after it, so
    // clearing bit 0 uppercases: 0x101 gives 0x100, and 0x100 stays. 0x130 maps to itself, and
    // 0x131 is caught above.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    // Here the pairing is shifted: capitals are odd, so an even small letter steps down one (0x13A
    // gives 0x139) and an odd code point is already a capital.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
}

char32_t ToLower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c == 0x130) return U'i';
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    // Setting bit 0 lowercases the even-capital ranges, mirroring ToUpper. 0x130 is handled above,
    // so it is never sent to 0x131 here.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return c;
}

// The capital letters of Latin-1 and Latin Extended-A that decompose, with their base
// letter and combining mark; their small letters follow by ToLower.
struct Decomposition {
    char32_t letter, base, mark;
};
constexpr Decomposition kCapitals[] = {
    {0xC0, 'A', 0x300},  {0xC1, 'A', 0x301},  {0xC2, 'A', 0x302},  {0xC3, 'A', 0x303},  {0xC4, 'A', 0x308},
    {0xC5, 'A', 0x30A},  {0xC7, 'C', 0x327},  {0xC8, 'E', 0x300},  {0xC9, 'E', 0x301},  {0xCA, 'E', 0x302},
    {0xCB, 'E', 0x308},  {0xCC, 'I', 0x300},  {0xCD, 'I', 0x301},  {0xCE, 'I', 0x302},  {0xCF, 'I', 0x308},
    {0xD1, 'N', 0x303},  {0xD2, 'O', 0x300},  {0xD3, 'O', 0x301},  {0xD4, 'O', 0x302},  {0xD5, 'O', 0x303},
    {0xD6, 'O', 0x308},  {0xD9, 'U', 0x300},  {0xDA, 'U', 0x301},  {0xDB, 'U', 0x302},  {0xDC, 'U', 0x308},
    {0xDD, 'Y', 0x301},  {0x100, 'A', 0x304}, {0x102, 'A', 0x306}, {0x104, 'A', 0x328}, {0x106, 'C', 0x301},
    {0x108, 'C', 0x302}, {0x10A, 'C', 0x307}, {0x10C, 'C', 0x30C}, {0x10E, 'D', 0x30C}, {0x112, 'E', 0x304},
    {0x114, 'E', 0x306}, {0x116, 'E', 0x307}, {0x118, 'E', 0x328}, {0x11A, 'E', 0x30C}, {0x11C, 'G', 0x302},
    {0x11E, 'G', 0x306}, {0x120, 'G', 0x307}, {0x122, 'G', 0x327}, {0x124, 'H', 0x302}, {0x128, 'I', 0x303},
    {0x12A, 'I', 0x304}, {0x12C, 'I', 0x306}, {0x12E, 'I', 0x328}, {0x130, 'I', 0x307}, {0x134, 'J', 0x302},
    {0x136, 'K', 0x327}, {0x139, 'L', 0x301}, {0x13B, 'L', 0x327}, {0x13D, 'L', 0x30C}, {0x143, 'N', 0x301},
    {0x145, 'N', 0x327}, {0x147, 'N', 0x30C}, {0x14C, 'O', 0x304}, {0x14E, 'O', 0x306}, {0x150, 'O', 0x30B},
    {0x154, 'R', 0x301}, {0x156, 'R', 0x327}, {0x158, 'R', 0x30C}, {0x15A, 'S', 0x301}, {0x15C, 'S', 0x302},
    {0x15E, 'S', 0x327}, {0x160, 'S', 0x30C}, {0x162, 'T', 0x327}, {0x164, 'T', 0x30C}, {0x168, 'U', 0x303},
    {0x16A, 'U', 0x304}, {0x16C, 'U', 0x306}, {0x16E, 'U', 0x30A}, {0x170, 'U', 0x30B}, {0x172, 'U', 0x328},
    {0x174, 'W', 0x302}, {0x176, 'Y', 0x302}, {0x178, 'Y', 0x308}, {0x179, 'Z', 0x301}, {0x17B, 'Z', 0x307},
    {0x17D, 'Z', 0x30C},
};

// Calls `found` with each decomposition, capital and small, until it says so.
template <typename Found>
std::optional<Decomposition> FindDecomposition(Found found) {
    for (const Decomposition& capital : kCapitals) {
        if (found(capital)) return capital;
        // The small entry lowers both the letter and its base, so a lowercase base such as 'e'
        // matches only through this derived entry. Each capital is tried before its small letter.
        const Decomposition small{ToLower(capital.letter), ToLower(capital.base), capital.mark};
        if (small.letter >= 0x80 && found(small)) return small;  // "İ" has the ASCII "i" as its small letter
    }
    return std::nullopt;
}

template <typename Map>
std::string MapCase(std::string_view text, Map map) {
    std::string result;
    // The reserve is only a hint, because the result can be longer or shorter than the input:
    // 0x131 (two bytes) uppercases to the one-byte 'I'.
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        bool valid = true;
        const char32_t c = NextCodePoint(text, position, &valid);
        // A malformed sequence is copied byte for byte, so the case maps never alter bytes they
        // could not read.
        if (valid) AppendUtf8(result, map(c));
        else result.append(text.substr(start, position - start));
    }
    return result;
}

} // namespace

std::string AnsiUpperCase(std::string_view text) { return MapCase(text, ToUpper); }

std::string AnsiLowerCase(std::string_view text) { return MapCase(text, ToLower); }

char32_t UpperCodePoint(char32_t c) { return ToUpper(c); }

char32_t LowerCodePoint(char32_t c) { return ToLower(c); }

std::optional<std::pair<char32_t, char32_t>> Decomposed(char32_t c) {
    // Every table letter and its derived small letter lie between 0xC0 and 0x17E, so anything
    // outside this range skips the search.
    if (c < 0xC0 || c > 0x17F) return std::nullopt;
    const auto found = FindDecomposition([c](const Decomposition& d) { return d.letter == c; });
    if (!found) return std::nullopt;
    return std::pair{found->base, found->mark};
}

std::optional<char32_t> Composed(char32_t base, char32_t mark) {
    // Table bases are ASCII letters and marks lie in the combining block 0x300–0x36F, so no other
    // pair can match. The first entry found wins.
    if (base >= 0x80 || mark < 0x300 || mark > 0x36F) return std::nullopt;
    const auto found = FindDecomposition([&](const Decomposition& d) { return d.base == base && d.mark == mark; });
    if (!found) return std::nullopt;
    return found->letter;
}

void AppendUtf8(std::string& target, char32_t c) {
    if (c < 0x80) {
        target.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        target.push_back(static_cast<char>(0xC0 | (c >> 6)));
        target.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        target.push_back(static_cast<char>(0xE0 | (c >> 12)));
        target.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        target.push_back(static_cast<char>(0xF0 | (c >> 18)));
        target.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        target.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Callers must keep position below text.size(), because the lead byte is read unchecked. For
// example, C3 A9 gives length 2 and (0x03 << 6) | 0x29 = 0xE9.
char32_t NextCodePoint(std::string_view text, std::size_t& position, bool* valid) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[position + i])); };
    const char32_t lead = byte(0);
    // A lead byte past F7 takes two continuation bytes with it, as the C library's
    // converter reads it.
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    // A sequence cut short by the end of the text, or holding a byte that is not 10xxxxxx, falls
    // back to its lead byte alone, so position always advances by at least one.
    if (position + length > text.size()) length = 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) length = 1;
    char32_t c = lead;
    // A one-byte read is valid only for ASCII, so a stray continuation byte or a lone lead byte is
    // malformed.
    bool ok = lead < 0x80;
    if (length == 2) {
        c = (lead & 0x1F) << 6 | (byte(1) & 0x3F);
        // An overlong two-byte form such as C0 80 decodes below 0x80 and is rejected, yet both of
        // its bytes are consumed.
        ok = c >= 0x80;
    } else if (length == 3) {
        c = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        // Leads F8 and above arrive here with length 3 and fail on lead < 0xF0. Overlong
        // three-byte forms and UTF-16 surrogates fail as well.
        ok = lead < 0xF0 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
    } else if (length == 4) {
        c = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        ok = c >= 0x10000 && c <= 0x10FFFF;
    }
    position += length;
    if (valid) *valid = ok;
    // A malformed character reports the value of its lead byte, however many bytes were consumed.
    return ok ? c : lead;
}

std::string Utf8Left(std::string_view text, std::size_t characters) {
    std::size_t position = 0;
    // Counting stops at the end of the text, so asking for more characters than it holds returns
    // all of it. The cut never falls inside a sequence that NextCodePoint read whole.
    for (std::size_t i = 0; i < characters && position < text.size(); ++i) NextCodePoint(text, position);
    return std::string(text.substr(0, position));
}

std::size_t CharCount(std::string_view text) {
    std::size_t count = 0;
    // Each malformed sequence counts as one character, matching the steps Utf8Left takes.
    for (std::size_t position = 0; position < text.size(); ++count) NextCodePoint(text, position);
    return count;
}

} // namespace platform
