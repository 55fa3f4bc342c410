#pragma once
// Name and text helpers shared inside the db layer (private to it). Names of columns,
// parameters, settings and SQL keywords are ASCII and match without regard to case.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace db::detail {

// The program keeps the C locale, where only a to z change case; folding them here spares
// the library's locale look-up for every character compared.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

inline std::string Upper(std::string text) {
    for (char& c : text) c = UpperAscii(c);
    return text;
}

} // namespace db::detail
