#include "platform/TextCase.h"

namespace platform {
namespace {

char32_t ToUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c == 0x131) return U'I';  // dotless i and I with dot pair with the ASCII letters, not each other
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
}

char32_t ToLower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c == 0x130) return U'i';
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return c;
}

template <typename Map>
std::string MapCase(std::string_view text, Map map) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        bool valid = true;
        const char32_t c = NextCodePoint(text, position, &valid);
        if (valid) AppendUtf8(result, map(c));
        else result.append(text.substr(start, position - start));
    }
    return result;
}

} // namespace

std::string AnsiUpperCase(std::string_view text) { return MapCase(text, ToUpper); }

std::string AnsiLowerCase(std::string_view text) { return MapCase(text, ToLower); }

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

char32_t NextCodePoint(std::string_view text, std::size_t& position, bool* valid) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[position + i])); };
    const char32_t lead = byte(0);
    // A lead byte past F7 takes two continuation bytes with it, as the C library's
    // converter reads it.
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    if (position + length > text.size()) length = 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) length = 1;
    char32_t c = lead;
    bool ok = lead < 0x80;
    if (length == 2) {
        c = (lead & 0x1F) << 6 | (byte(1) & 0x3F);
        ok = c >= 0x80;
    } else if (length == 3) {
        c = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        ok = lead < 0xF0 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
    } else if (length == 4) {
        c = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        ok = c >= 0x10000 && c <= 0x10FFFF;
    }
    position += length;
    if (valid) *valid = ok;
    return ok ? c : lead;
}

std::string Utf8Left(std::string_view text, std::size_t characters) {
    std::size_t position = 0;
    for (std::size_t i = 0; i < characters && position < text.size(); ++i) NextCodePoint(text, position);
    return std::string(text.substr(0, position));
}

std::size_t CharCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t position = 0; position < text.size(); ++count) NextCodePoint(text, position);
    return count;
}

} // namespace platform
