#pragma once
#include <string_view>

namespace platform {

// Delphi's Trim, TrimLeft and TrimRight: every character up to the blank (controls
// included) is cut from the end or ends named.
inline bool IsTrimmedChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

inline std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsTrimmedChar(text.front())) text.remove_prefix(1);
    return text;
}

inline std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsTrimmedChar(text.back())) text.remove_suffix(1);
    return text;
}

inline std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

} // namespace platform
