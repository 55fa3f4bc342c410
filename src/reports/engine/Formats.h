#pragma once
// How values print: the Brazilian forms of numbers (1.234,56), amounts (R$ 1.234,56),
// dates (dd/MM/yyyy) and times.
#include <string>

#include "db/Variant.h"
#include "reports/engine/DataSource.h"

namespace report {

struct DisplayFormat {
    enum class Kind {
        Auto,      // by the field: amounts for money fields, other fractional numbers as
                   // amounts without "R$" (FormatAmount), dd/MM/yyyy for dates ...
        Text,      // the value's text as it is
        Number,    // thousands grouped, `decimals` places (or the FormatFloat `pattern`)
        Money,     // "R$ " and the number with two places
        Date,      // dd/MM/yyyy (or the FormatDateTime `pattern`)
        Time,      // hh:mm:ss
        DateTime,  // dd/MM/yyyy hh:mm:ss
    };
    Kind kind = Kind::Auto;
    int decimals = 2;
    std::string pattern;
    static DisplayFormat Of(Kind kind, int decimals = 2) {
        DisplayFormat format;
        format.kind = kind;
        format.decimals = decimals;
        return format;
    }
    friend bool operator==(const DisplayFormat&, const DisplayFormat&) = default;
};

// "R$ 1.234,56", "-R$ 0,50".
std::string FormatMoney(double value);
// "1.234,567" with the given places.
std::string FormatNumber(double value, int decimals);

// A number as an amount without "R$": thousands grouped, two places and more up to
// `places` where the value has them ("1.999,00", "12,50", "5,899").
inline constexpr int kMostPlaces = 10;
std::string FormatAmount(double value, int places);

// The text of a value: null prints as nothing; a value that is not a number under a
// number format (or not a moment under a date format) prints as its own text. `field`
// (may be null) tells Auto what the value is.
std::string FormatValue(const db::Variant& value, const DisplayFormat& format, const FieldInfo* field);

} // namespace report
