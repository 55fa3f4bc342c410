#pragma once
// Number texts in the suite's regional settings, Brazilian Portuguese, fixed: decimal
// separator ",", thousands separator ".". The Linux locale is never consulted.
#include <string>
#include <string_view>

namespace platform {

inline constexpr char DecimalSeparator = ',';
inline constexpr char ThousandSeparator = '.';

// Delphi's FormatFloat: "0" a digit always shown, "#" a digit shown when significant,
// the first "." the decimal point, any "," switches on thousands grouping, texts in
// quotes and other characters are copied (those before the first digit placeholder in
// front of the number, the others after it), and up to three sections split by ";"
// serve positive, negative and zero values. Rounding is half away from zero on the
// value's 15 significant digits. An empty pattern gives FloatToStr.
std::string FormatFloat(std::string_view pattern, double value);

// Delphi's FloatToStr: at most 15 significant digits, no grouping, scientific notation
// ("1,5E-6", "1E20") only for very small or very large values.
std::string FloatToStr(double value);

// Delphi's TryStrToFloat: blanks around the number, an optional sign, digits with ","
// as decimal separator and an optional exponent; no thousands separators.
bool TryStrToFloat(std::string_view text, double& value);

// Delphi's TryStrToInt and StrToIntDef: leading blanks, an optional sign and decimal
// digits only. A text that is no such number leaves `value` as it was.
bool TryStrToInt(std::string_view text, int& value);
int StrToIntDef(std::string_view text, int fallback);

} // namespace platform
