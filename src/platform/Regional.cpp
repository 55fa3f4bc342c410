#include "platform/Regional.h"

#include "platform/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// The value's magnitude as decimal digits: `integer` without leading zeros (empty for
// zero) and exactly `decimals` fraction digits, rounded half away from zero on its 15
// significant digits, as Delphi's FloatToDecimal does.
struct Decimal {
    std::string integer;
    std::string fraction;
};

Decimal ToDecimal(double magnitude, int decimals) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
    std::string digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    int integerDigits = std::atoi(p + 1) + 1;
    if (magnitude == 0) integerDigits = 1;

    const int keep = integerDigits + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            int i = keep - 1;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++integerDigits;
            }
        }
    }
    // Lay the digits out around the decimal point.
    Decimal result;
    for (int index = 0; index < integerDigits; ++index)
        result.integer.push_back(index < static_cast<int>(digits.size()) ? digits[index] : '0');
    for (int position = 0; position < decimals; ++position) {
        const int index = integerDigits + position;
        result.fraction.push_back(index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0');
    }
    const size_t firstSignificant = result.integer.find_first_not_of('0');
    result.integer.erase(0, firstSignificant == std::string::npos ? result.integer.size() : firstSignificant);
    return result;
}

struct Section {
    std::string prefix, suffix;
    int minInteger = 0;
    int minDecimals = 0, maxDecimals = 0;
    bool grouping = false;
    bool hasPlaceholder = false;
};

std::vector<std::string_view> SplitSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

Section ParseSection(std::string_view text) {
    Section section;
    bool afterPoint = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& literal = section.hasPlaceholder ? section.suffix : section.prefix;
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? text.size() : close;
            literal.append(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '0' || c == '#') {
            section.hasPlaceholder = true;
            if (afterPoint) {
                ++section.maxDecimals;
                if (c == '0') section.minDecimals = section.maxDecimals;
            } else if (c == '0') {
                ++section.minInteger;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            section.hasPlaceholder = true;
        } else if (c == ',') {
            section.grouping = true;
        } else {
            literal.push_back(c);
        }
    }
    return section;
}

std::string Group(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(ThousandSeparator);
        out.push_back(digits[i]);
    }
    return out;
}

std::string Render(const Section& section, const Decimal& number, bool minus) {
    std::string integer = number.integer;
    if (static_cast<int>(integer.size()) < section.minInteger)
        integer.insert(0, section.minInteger - integer.size(), '0');
    std::string fraction = number.fraction;
    while (static_cast<int>(fraction.size()) > section.minDecimals && fraction.back() == '0') fraction.pop_back();

    std::string out = minus ? "-" : "";
    out += section.prefix;
    out += section.grouping ? Group(integer) : integer;
    if (!fraction.empty()) out += DecimalSeparator + fraction;
    out += section.suffix;
    return out;
}

bool IsZero(const Decimal& number) {
    return number.integer.empty() && number.fraction.find_first_not_of('0') == std::string::npos;
}

} // namespace

std::string FormatFloat(std::string_view pattern, double value) {
    if (pattern.empty() || !std::isfinite(value)) return FloatToStr(value);
    const std::vector<std::string_view> texts = SplitSections(pattern);
    const Section positive = ParseSection(texts[0]);
    const Decimal rounded = ToDecimal(std::fabs(value), positive.maxDecimals);

    if (IsZero(rounded) && texts.size() >= 3 && !texts[2].empty()) {
        const Section zero = ParseSection(texts[2]);
        return Render(zero, ToDecimal(0, zero.maxDecimals), false);
    }
    if (value < 0 && texts.size() >= 2 && !texts[1].empty()) {
        const Section negative = ParseSection(texts[1]);
        return Render(negative, ToDecimal(std::fabs(value), negative.maxDecimals), false);
    }
    return Render(positive, rounded, value < 0 && !IsZero(rounded));
}

std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negativeExponent = exponent[0] == '-';
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        text = text.substr(0, e) + "E" + (negativeExponent ? "-" : "") + exponent;
    }
    for (char& c : text)
        if (c == '.') c = DecimalSeparator;
    return text;
}

bool TryStrToFloat(std::string_view text, double& value) {
    text = Trim(text);

    std::string number;
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') number.push_back(text[i++]);
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number.push_back('-');
        ++i;
    }
    size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == DecimalSeparator) {
        number.push_back('.');
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        number.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
        if (digits() == 0) return false;
    }
    if (i != text.size()) return false;

    double parsed = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    value = parsed;
    return true;
}

bool TryStrToInt(std::string_view text, int& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.starts_with("+-")) return false;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    int parsed = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end) return false;
    value = parsed;
    return true;
}

int StrToIntDef(std::string_view text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

} // namespace platform
