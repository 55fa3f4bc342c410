#pragma once
// Name and text helpers shared inside the db layer (private to it). Names of columns,
// parameters, settings and SQL keywords are ASCII and match without regard to case.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace db::detail {

inline bool SameName(std::string_view a, std::string_view b) { return platform::SameText(a, b); }

inline std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace db::detail
