#include "db/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "db/Names.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"

namespace db {
namespace {

using detail::SameName;

[[noreturn]] void Fail(std::string_view what, std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid " + std::string(what));
}

std::int64_t TextToInt(std::string_view text) {
    const auto digits = platform::Trim(text);
    std::int64_t result = 0;
    const char* begin = digits.data();
    if (!digits.empty() && *begin == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), result);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) Fail("integer", text);
    return result;
}

double TextToFloat(std::string_view text) {
    double result = 0.0;
    if (!platform::TryStrToFloat(text, result)) Fail("floating point value", text);
    return result;
}

// "dd/MM/yyyy", optionally followed by "hh:mm" or "hh:mm:ss".
platform::TDateTime TextToDateTime(std::string_view text) {
    const std::string value(platform::Trim(text));
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    const int fields = std::sscanf(value.c_str(), "%2d/%2d/%4d%n %2d:%2d:%2d", &day, &month, &year, &consumed, &hour, &minute, &second);
    if (fields < 3 || (fields == 3 && static_cast<std::size_t>(consumed) != value.size()) || fields == 4)
        Fail("date and time", text);
    return platform::EncodeDateTime(year, month, day, hour, minute, second, 0);
}

} // namespace

std::string Variant::AsString() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return platform::FloatToStr(number); }
        std::string operator()(bool flag) const { return flag ? "True" : "False"; }
        std::string operator()(platform::TDateTime moment) const { return platform::DateTimeToStr(moment); }
    };
    return std::visit(Visitor{}, value_);
}

std::int64_t Variant::AsLargeInt() const {
    if (const auto* number = std::get_if<std::int64_t>(&value_)) return *number;
    if (const auto* text = std::get_if<std::string>(&value_)) return TextToInt(*text);
    if (const auto* number = std::get_if<double>(&value_)) return static_cast<std::int64_t>(std::llround(*number));
    if (const auto* flag = std::get_if<bool>(&value_)) return *flag ? 1 : 0;
    if (const auto* moment = std::get_if<platform::TDateTime>(&value_)) return static_cast<std::int64_t>(moment->value);
    throw ConversionError("null is not a valid integer");
}

int Variant::AsInteger() const {
    const auto number = AsLargeInt();
    if (number < INT32_MIN || number > INT32_MAX) throw ConversionError(std::to_string(number) + " is out of the integer range");
    return static_cast<int>(number);
}

double Variant::AsFloat() const {
    if (const auto* number = std::get_if<double>(&value_)) return *number;
    if (const auto* number = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*number);
    if (const auto* text = std::get_if<std::string>(&value_)) return TextToFloat(*text);
    if (const auto* flag = std::get_if<bool>(&value_)) return *flag ? 1.0 : 0.0;
    if (const auto* moment = std::get_if<platform::TDateTime>(&value_)) return moment->value;
    throw ConversionError("null is not a valid floating point value");
}

bool Variant::AsBoolean() const {
    if (const auto* flag = std::get_if<bool>(&value_)) return *flag;
    if (const auto* text = std::get_if<std::string>(&value_)) {
        const auto word = platform::Trim(*text);
        if (SameName(word, "True")) return true;
        if (SameName(word, "False")) return false;
        return TextToFloat(*text) != 0.0;
    }
    if (IsNull()) throw ConversionError("null is not a valid boolean");
    return AsFloat() != 0.0;
}

platform::TDateTime Variant::AsDateTime() const {
    if (const auto* moment = std::get_if<platform::TDateTime>(&value_)) return *moment;
    if (const auto* text = std::get_if<std::string>(&value_)) return TextToDateTime(*text);
    if (IsNull()) throw ConversionError("null is not a valid date and time");
    return platform::TDateTime{AsFloat()};
}

} // namespace db
