#pragma once
// A loosely typed value, as database fields, statement parameters and the parameter
// store hand values around: null, text, integer, float, flag or date-time.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/DateTime.h"

namespace db {

// A value that cannot be read as the type asked for ("abc" as an integer).
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Variant {
public:
    Variant() = default;  // null
    Variant(std::nullptr_t) {}
    Variant(std::string text) : value_(std::move(text)) {}
    Variant(std::string_view text) : value_(std::string(text)) {}
    Variant(const char* text) : value_(std::string(text)) {}
    Variant(int number) : value_(std::int64_t{number}) {}
    Variant(long number) : value_(std::int64_t{number}) {}
    Variant(long long number) : value_(std::int64_t{number}) {}
    Variant(double number) : value_(number) {}
    Variant(bool flag) : value_(flag) {}
    Variant(platform::TDateTime moment) : value_(moment) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool IsFloat() const { return std::holds_alternative<double>(value_); }
    bool IsBoolean() const { return std::holds_alternative<bool>(value_); }
    bool IsDateTime() const { return std::holds_alternative<platform::TDateTime>(value_); }

    // Text form with the Brazilian regional settings: integers in decimal, floats with
    // "," as decimal separator, flags as "True"/"False", date-times "dd/MM/yyyy hh:mm:ss"
    // ("dd/MM/yyyy" at midnight); null gives the empty text.
    std::string AsString() const;
    // Conversions raise ConversionError for a text that does not read as the type
    // (surrounding blanks are allowed) and for null.
    std::int64_t AsLargeInt() const;
    int AsInteger() const;
    double AsFloat() const;      // text may use "," or "." as decimal separator
    bool AsBoolean() const;      // "True"/"False" in any case, or a number (non-zero is true)
    platform::TDateTime AsDateTime() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, std::string, std::int64_t, double, bool, platform::TDateTime> value_;
};

} // namespace db
