#pragma once
// The texts of a design's cells: literal text with expressions in square brackets.
//
//   [<Dataset01."NUMERO">]            a field of the current row (also <Dataset01.NUMERO>)
//   [Page#] [TotalPages#]             the page number and the number of pages
//   [Date] [Time]                     the moment the report was prepared
//   [SUM(<Dataset01."V_TOTAL">, MasterData)]   total of the field over the rows of the
//                                     group (group footer), the page (page footer) or
//                                     the whole report (data footer, summary)
//   [COUNT(MasterData)]               number of those rows
//   [<FSALDO>] or [FSALDO]            a report variable
//   [... #n%2,2n]  [... #d dd/mm/yyyy] number with 2 places, date pattern
//   [[                                a literal "["
//
// Group conditions are a field (Dataset01."CAMPO" or <Dataset01."CAMPO">) or a
// constant such as "1" (one group for the whole report).
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reports/engine/Formats.h"
#include "reports/engine/Geometry.h"

namespace report {

struct FieldRef {
    std::string dataSet;
    std::string field;
    friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

struct Expression {
    enum class Kind { Field, Variable, Page, TotalPages, Date, Time, Sum, Count };
    Kind kind = Kind::Field;
    FieldRef field;                      // Field, Sum
    std::string name;                    // Variable; data band of Sum and Count (may be empty)
    std::optional<DisplayFormat> format; // from the "#" suffix
    std::string source;                  // the bracketed text, for messages
};

using TemplateSegment = std::variant<std::string, Expression>;

struct TextTemplate {
    std::vector<TemplateSegment> segments;
    bool HasExpressions() const;
};

// Raises ReportError naming the text when a bracket is left open or an expression is
// not one of the forms above.
TextTemplate ParseTemplate(std::string_view text);
// A text that prints exactly as given (brackets escaped).
std::string EscapeTemplate(std::string_view literal);

// `Dataset01."CAMPO"`, `<Dataset01."CAMPO">` or `Dataset01.CAMPO`; nullopt otherwise.
std::optional<FieldRef> ParseFieldRef(std::string_view text);

} // namespace report
