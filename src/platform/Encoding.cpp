#include "platform/Encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <string>
#include <stdexcept>

namespace platform {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; each sequence iconv rejects is replaced by "?" after
    // skipping `invalidSkip(rest)` input bytes.
    template <typename Skip>
    std::string Run(std::string_view input, Skip invalidSkip) {
        std::string out;
        out.reserve(input.size() * 2);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buffer[1024];
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (rc != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unconvertible or truncated sequence.
            const size_t skip = std::min(inLeft, invalidSkip(std::string_view(in, inLeft)));
            in += skip;
            inLeft -= skip;
            out.push_back('?');
        }
        return out;
    }

private:
    iconv_t handle_;
};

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

} // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
    Converter converter("WINDOWS-1252", "UTF-8");
    return converter.Run(utf8, Utf8SequenceLength);
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    Converter converter("UTF-8", "WINDOWS-1252");
    return converter.Run(cp1252, [](std::string_view) { return size_t{1}; });
}

void UseUtf8CharacterTypes() {
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace platform
