#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Standard alphabet with padding and no line breaks. Consecutive pieces of some bytes,
// each but the last a multiple of 3 bytes long, encode to consecutive pieces of their text.
std::string Base64Encode(std::string_view bytes);
// The length of that text for `size` bytes.
constexpr std::size_t Base64Size(std::size_t size) { return 4 * ((size + 2) / 3); }
// Ignores line breaks and blanks; throws std::invalid_argument on other bad input: a
// length that is not a multiple of 4, padding other than one or two "=" at the end.
std::string Base64Decode(std::string_view text);

} // namespace platform
