#pragma once
#include <cstddef>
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

// Delphi's SameText for names (columns, keys, sections): equal without regard to ASCII case.
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

} // namespace platform
