// Brazilian forms of values and the expression language of the cells.
#include <gtest/gtest.h>

#include "reports/engine/Expressions.h"
#include "reports/engine/Formats.h"

using namespace report;
using Kind = DisplayFormat::Kind;

TEST(Formats, ValuesPrintInTheBrazilianForms) {
    // The fourth member marks a money field: money and quantity are both Decimal, yet only money
    // prints with R$ under the Auto format.
    FieldInfo money{"V_TOTAL", FieldKind::Decimal, 2, true};
    FieldInfo quantity{"QTD", FieldKind::Decimal, 3, false};
    FieldInfo price{"VL_UNITARIO", FieldKind::Decimal, 4, false};
    FieldInfo rate{"TAXA", FieldKind::Float};
    FieldInfo date{"DATA", FieldKind::Date};
    FieldInfo time{"HORA", FieldKind::Time};
    FieldInfo text{"NOME", FieldKind::Text};
    // 7 May 2024 at 09:05:03 with zero milliseconds, shared by the date, time and date-time cases.
    const auto moment = platform::EncodeDateTime(2024, 5, 7, 9, 5, 3, 0);
    struct Case {
        db::Variant value;
        DisplayFormat format;
        const FieldInfo* field;
        std::string expected;
    };
    // Money rounds to cents with the sign before the symbol (1234.565 gives R$ 1.234,57, -0.5
    // gives -R$ 0,50); Auto follows the field: money gets R$, other decimals group thousands and
    // show at least two places, more only where the value has them, so 1234.5 at scale 3 prints
    // 1.234,50 and 5.899 at scale 4 prints 5,899; a float's binary noise is dropped, 0.1 + 0.2
    // printing 0,30; text, null and integers print as Ana, empty and 42.
    const Case cases[] = {
        {1234.565, DisplayFormat::Of(Kind::Money), nullptr, "R$ 1.234,57"},
        {-0.5, DisplayFormat::Of(Kind::Money), nullptr, "-R$ 0,50"},
        {0.0, DisplayFormat::Of(Kind::Money), nullptr, "R$ 0,00"},
        {1234567.891, DisplayFormat::Of(Kind::Number, 3), nullptr, "1.234.567,891"},
        {12.0, DisplayFormat::Of(Kind::Number, 0), nullptr, "12"},
        {1234.5, DisplayFormat::Of(Kind::Auto), &money, "R$ 1.234,50"},
        {1234.5, DisplayFormat::Of(Kind::Auto), &quantity, "1.234,50"},
        // Unit prices and quantities of four places: grouped, at least two places, more
        // only where the value has them.
        {12.5, DisplayFormat::Of(Kind::Auto), &price, "12,50"},
        {1999.0, DisplayFormat::Of(Kind::Auto), &price, "1.999,00"},
        {88888.88, DisplayFormat::Of(Kind::Auto), &price, "88.888,88"},
        {5.899, DisplayFormat::Of(Kind::Auto), &price, "5,899"},
        {-0.0125, DisplayFormat::Of(Kind::Auto), &price, "-0,0125"},
        {1234567.125, DisplayFormat::Of(Kind::Auto), &rate, "1.234.567,125"},
        {0.1 + 0.2, DisplayFormat::Of(Kind::Auto), &rate, "0,30"},
        {1234.5, DisplayFormat::Of(Kind::Number, 3), &money, "1.234,500"},  // the cell's format wins
        {moment, DisplayFormat::Of(Kind::Auto), &date, "07/05/2024"},
        {moment, DisplayFormat::Of(Kind::Auto), &time, "09:05:03"},
        {moment, DisplayFormat::Of(Kind::DateTime), nullptr, "07/05/2024 09:05:03"},
        {"Ana", DisplayFormat::Of(Kind::Money), &text, "Ana"},  // not a number: its own text
        {db::Variant(), DisplayFormat::Of(Kind::Money), &money, ""},
        {42LL, DisplayFormat::Of(Kind::Auto), nullptr, "42"},
    };
    // The expected text is streamed with each failure so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(FormatValue(c.value, c.format, c.field), c.expected) << c.expected;
    // A pattern overrides the kind's usual form; here mm is the month, so the moment prints
    // 05/2024.
    DisplayFormat pattern = DisplayFormat::Of(Kind::Date);
    pattern.pattern = "mm/yyyy";
    EXPECT_EQ(FormatValue(moment, pattern, nullptr), "05/2024");
}

namespace {

// Fails the test unless the text parses to exactly one segment; if that segment is literal text
// rather than an expression, std::get throws and the test ends in error.
Expression Single(const std::string& text) {
    const TextTemplate parsed = ParseTemplate(text);
    EXPECT_EQ(parsed.segments.size(), 1u) << text;
    return std::get<Expression>(parsed.segments.at(0));
}

} // namespace

TEST(Expressions, TheCellFormsAreRecognised) {
    using E = Expression::Kind;
    struct Case {
        std::string text;
        E kind;
        FieldRef field;
        std::string name;
    };
    // Field names may be quoted or bare, a variable may be written with or without angle brackets,
    // and SUM may name the band it totals over or leave the name empty.
    const Case cases[] = {
        {"[<Dataset01.\"VENCIMENTO\">]", E::Field, {"Dataset01", "VENCIMENTO"}, ""},
        {"[<Dataset01.NUMERO>]", E::Field, {"Dataset01", "NUMERO"}, ""},
        {"[Page#]", E::Page, {}, ""},
        {"[TotalPages#]", E::TotalPages, {}, ""},
        {"[Date]", E::Date, {}, ""},
        {"[Time]", E::Time, {}, ""},
        {"[<FSALDO>]", E::Variable, {}, "FSALDO"},
        {"[FCUMULATIVO]", E::Variable, {}, "FCUMULATIVO"},
        {"[SUM(<Dataset01.\"V_TOTAL\">, MasterData)]", E::Sum, {"Dataset01", "V_TOTAL"}, "MasterData"},
        {"[SUM(<Dataset01.\"V_TOTAL\">)]", E::Sum, {"Dataset01", "V_TOTAL"}, ""},
        {"[COUNT(MasterData)]", E::Count, {}, "MasterData"},
    };
    for (const Case& c : cases) {
        const Expression e = Single(c.text);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.field, c.field) << c.text;
        EXPECT_EQ(e.name, c.name) << c.text;
        // None of these carries a # suffix, so none has a format of its own.
        EXPECT_FALSE(e.format) << c.text;
    }
}

TEST(Expressions, FormatSuffixesAndLiteralText) {
    // A suffix after # gives the expression its own format: %2,2n groups thousands with two places
    // (1.234,50), while %2.3f shows three places with no grouping (1234,500); both print a comma
    // as the decimal mark.
    const Expression total = Single("[SUM(<Dataset01.\"V_TOTAL\">, MasterData) #n%2,2n]");
    ASSERT_TRUE(total.format);
    EXPECT_EQ(FormatValue(1234.5, *total.format, nullptr), "1.234,50");
    const Expression plain = Single("[<Dataset01.\"QTD\"> #n%2.3f]");
    EXPECT_EQ(FormatValue(1234.5, *plain.format, nullptr), "1234,500");
    // The date suffix prints day first: 2 January 2024 becomes 02/01/2024.
    const Expression date = Single("[Date #ddd/mm/yyyy]");
    EXPECT_EQ(date.kind, Expression::Kind::Date);
    EXPECT_EQ(FormatValue(platform::EncodeDate(2024, 1, 2), *date.format, nullptr), "02/01/2024");

    // Literal text and expressions alternate as segments: "Página ", the page number, " de " and
    // the page total make four.
    const TextTemplate page = ParseTemplate("Página [Page#] de [TotalPages#]");
    ASSERT_EQ(page.segments.size(), 4u);
    EXPECT_EQ(std::get<std::string>(page.segments[0]), "Página ");
    EXPECT_EQ(std::get<std::string>(page.segments[2]), " de ");

    // Escaping makes every bracket literal, the doubled one included, so parsing the escaped text
    // gives back the original as one literal segment.
    const std::string literal = "Itens [pendentes] e [[outros]";
    const TextTemplate escaped = ParseTemplate(EscapeTemplate(literal));
    EXPECT_FALSE(escaped.HasExpressions());
    ASSERT_EQ(escaped.segments.size(), 1u);
    EXPECT_EQ(std::get<std::string>(escaped.segments[0]), literal);
}

TEST(Expressions, MalformedExpressionsAreRefusedWithTheirText) {
    // Each error must quote what was refused: an unclosed bracket, arithmetic, SUM with no field,
    // an unknown function, an unknown suffix, 99 decimal places and an empty pair of brackets.
    const std::pair<std::string, std::string> cases[] = {
        {"Total [<Dataset01.\"V\"", "sem fechamento"},
        {"[1 + 2]", "[1 + 2]"},
        {"[SUM(MasterData)]", "SUM(MasterData)"},
        {"[AVG(<Dataset01.\"V\">)]", "AVG"},
        {"[<Dataset01.\"V\"> #x]", "#x"},
        {"[<Dataset01.\"V\"> #n%2,99n]", "%2,99n"},
        {"[]", "[]"},
    };
    for (const auto& [text, shown] : cases) {
        try {
            ParseTemplate(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(shown), std::string::npos) << e.what();
        }
    }
}

TEST(Expressions, GroupConditionsNameAFieldOrAConstant) {
    // The angle brackets are optional; a constant, an empty text or a quote inside the name give
    // no reference, and the report then treats the condition as a constant or refuses it.
    EXPECT_EQ(ParseFieldRef("Dataset01.\"NATUREZA_CFOP\""), (FieldRef{"Dataset01", "NATUREZA_CFOP"}));
    EXPECT_EQ(ParseFieldRef("<Dataset01.\"RETORNO\">"), (FieldRef{"Dataset01", "RETORNO"}));
    EXPECT_FALSE(ParseFieldRef("1"));
    EXPECT_FALSE(ParseFieldRef(""));
    EXPECT_FALSE(ParseFieldRef("Dataset01.\"A\"B\""));
}
