#pragma once
// Text inside the program is UTF-8; files and databases of the suite speak CP1252.
#include <string>
#include <string_view>

namespace platform {

// A character that CP1252 cannot hold (or a malformed UTF-8 sequence) becomes "?".
std::string Utf8ToCp1252(std::string_view utf8);
// The same, appended to `out`.
void AppendUtf8AsCp1252(std::string& out, std::string_view utf8);
// Bytes that CP1252 leaves undefined become "?".
std::string Cp1252ToUtf8(std::string_view cp1252);

// Makes the process's character-type locale a UTF-8 one ("C.UTF-8") unless it is one
// already, so that libraries converting names through it (the database client's file
// names) take our texts as UTF-8; the "C" locale a program starts in knows ASCII only.
// Formats, dates and numbers are not affected.
void UseUtf8CharacterTypes();

} // namespace platform
