#include "platform/Encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <clocale>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// Length of the UTF-8 sequence that starts `rest` (1 for a stray byte).
size_t Utf8SequenceLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest.front());
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    if (length > rest.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
    return length;
}

// The character a sequence of Utf8SequenceLength bytes encodes; nothing for a stray
// byte, a lead byte past F7, an overlong form, a surrogate or a value past U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view sequence) {
    const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    const char32_t lead = byte(0);
    switch (sequence.size()) {
    case 1:
        if (lead < 0x80) return lead;
        return std::nullopt;
    case 2: {
        const char32_t c = (lead & 0x1F) << 6 | (byte(1) & 0x3F);
        if (c < 0x80) return std::nullopt;
        return c;
    }
    case 3: {
        const char32_t c = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        if (lead >= 0xF8 || c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        return c;
    }
    default: {
        const char32_t c = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF) return std::nullopt;
        return c;
    }
    }
}

// CP1252 as the C library's converter defines it, read from the converter once: the
// UTF-8 form of every byte past ASCII, and the byte of every character it holds. A text
// is then converted by one look-up per character; a converter run costs far more, and
// the log and the database layer convert every text they handle.
class Cp1252 {
public:
    static const Cp1252& Table() {
        static const Cp1252 table;
        return table;
    }

    // Empty for a byte CP1252 leaves undefined.
    const std::string& Utf8Of(unsigned char byte) const { return utf8_[byte - 0x80]; }

    // 0 for a character CP1252 cannot hold (no character past ASCII has byte 0).
    unsigned char ByteOf(char32_t c) const { return c < bytes_.size() ? bytes_[c] : 0; }

private:
    Cp1252() {
        const iconv_t handle = iconv_open("UTF-8", "WINDOWS-1252");
        if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed: WINDOWS-1252 -> UTF-8");
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            char in = static_cast<char>(byte);
            char out[8];
            char* inPtr = &in;
            char* outPtr = out;
            size_t inLeft = 1, outLeft = sizeof out;
            if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
            const std::string utf8(out, static_cast<size_t>(outPtr - out));
            const auto c = DecodeUtf8(utf8);
            if (!c) continue;
            utf8_[byte - 0x80] = utf8;
            if (*c >= bytes_.size()) bytes_.resize(*c + 1, 0);
            bytes_[*c] = static_cast<unsigned char>(byte);
        }
        iconv_close(handle);
    }

    std::array<std::string, 0x80> utf8_;
    std::vector<unsigned char> bytes_;  // by character
};

// Bytes below 0x80 from `at` on: ASCII, written alike in both encodings.
size_t AsciiRun(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    return end - at;
}

} // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendUtf8AsCp1252(out, utf8);
    return out;
}

void AppendUtf8AsCp1252(std::string& out, std::string_view utf8) {
    const Cp1252& table = Cp1252::Table();
    for (size_t at = 0; at < utf8.size();) {
        const size_t ascii = AsciiRun(utf8, at);
        out.append(utf8, at, ascii);
        at += ascii;
        if (at == utf8.size()) break;
        const size_t length = Utf8SequenceLength(utf8.substr(at));
        const auto decoded = DecodeUtf8(utf8.substr(at, length));
        at += length;
        // The C library's converter drops language tags instead of refusing them.
        if (decoded && *decoded >= 0xE0000 && *decoded <= 0xE007F) continue;
        const unsigned char byte = decoded ? table.ByteOf(*decoded) : 0;
        out.push_back(byte ? static_cast<char>(byte) : '?');
    }
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    const Cp1252& table = Cp1252::Table();
    std::string out;
    out.reserve(cp1252.size());
    for (size_t at = 0; at < cp1252.size(); ++at) {
        const size_t ascii = AsciiRun(cp1252, at);
        out.append(cp1252, at, ascii);
        at += ascii;
        if (at == cp1252.size()) break;
        const std::string& utf8 = table.Utf8Of(static_cast<unsigned char>(cp1252[at]));
        if (utf8.empty()) out.push_back('?');
        else out += utf8;
    }
    return out;
}

void UseUtf8CharacterTypes() {
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace platform
