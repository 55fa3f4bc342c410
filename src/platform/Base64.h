#pragma once
#include <string>
#include <string_view>

namespace platform {

// Standard alphabet with padding and no line breaks.
std::string Base64Encode(std::string_view bytes);
// Ignores line breaks and blanks; throws std::invalid_argument on other bad input.
std::string Base64Decode(std::string_view text);

} // namespace platform
