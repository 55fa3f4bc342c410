#include "platform/Encoding.h"

#include "platform/TextCase.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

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
            size_t end = 0;
            bool valid = false;
            const char32_t c = NextCodePoint(utf8, end, &valid);
            if (!valid || end != utf8.size()) continue;
            utf8_[byte - 0x80] = utf8;
            if (c >= bytes_.size()) bytes_.resize(c + 1, 0);
            bytes_[c] = static_cast<unsigned char>(byte);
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
        bool valid = false;
        const char32_t decoded = NextCodePoint(utf8, at, &valid);
        // The C library's converter drops language tags instead of refusing them.
        if (valid && decoded >= 0xE0000 && decoded <= 0xE007F) continue;
        const unsigned char byte = valid ? table.ByteOf(decoded) : 0;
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
