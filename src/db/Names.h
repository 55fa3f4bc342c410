#pragma once
// Name and text helpers shared inside the db layer (private to it). Names of columns,
// parameters, settings and SQL keywords are ASCII and match without regard to case.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace db::detail {

inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

inline std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline constexpr std::string_view kBlanks = " \t\r\n";

inline std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace db::detail
