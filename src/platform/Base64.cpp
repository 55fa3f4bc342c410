#include "platform/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace platform {

std::string Base64Encode(std::string_view bytes) {
    std::string out(Base64Size(bytes.size()), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean.push_back(c);
    if (clean.size() % 4 != 0) throw std::invalid_argument("invalid Base64 length");
    // Padding stands only at the very end, and at most two: "====", "AA=A" or two texts
    // run together ("Zg==Zg==") are no Base64, although the decoder would read bytes from
    // them.
    const std::size_t padding = clean.size() - std::min(clean.size(), clean.find('='));
    if (padding > 2 || clean.find_first_not_of('=', clean.size() - padding) != std::string::npos)
        throw std::invalid_argument("invalid Base64 padding");
    std::string out(3 * clean.size() / 4, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(clean.data()),
                                        static_cast<int>(clean.size()));
    if (written < 0) throw std::invalid_argument("invalid Base64 text");
    // EVP_DecodeBlock counts the padding as zero bytes.
    out.resize(static_cast<size_t>(written) - padding);
    return out;
}

} // namespace platform
