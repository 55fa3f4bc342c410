#include "platform/Regional.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

TEST(Regional, FormatFloatUsesBrazilianSeparatorsAndDecimalRounding) {
    struct Case { const char* pattern; double value; const char* expected; };
    const Case cases[] = {
        {"0.00", 1234.5, "1234,50"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"0.00#,##", 1234.5, "1.234,50"},        // currency: grouped, two decimals at least
        {"0.00#,##", 1234.5678, "1.234,5678"},   // further decimals where the value has them
        {"0.00#,##", 0.125, "0,125"},
        {"000", 7, "007"},
        {"0", 2.5, "3"},                         // half away from zero
        {"0", -2.5, "-3"},
        {"0.00", 2.675, "2,68"},                 // on the decimal digits, not the binary value
        {"0.00", 1.005, "1,01"},
        {"0.00", -0.001, "0,00"},                // no "-0,00"
        {"#.##", 0.5, ",5"},
        {"#,##0", 999999.6, "1.000.000"},
        {"R$ 0.00", 5, "R$ 5,00"},
        {"0.00 'kg'", 1.5, "1,50 kg"},
        {"0.00;(0.00)", -5, "(5,00)"},
        {"0.00;;'zero'", 0.001, "zero"},
        {"", 1.5, "1,5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(Regional, FloatToStrGivesFifteenSignificantDigits) {
    const std::pair<double, const char*> cases[] = {
        {1.5, "1,5"},       {0.1 + 0.2, "0,3"},  {100, "100"},       {-1234.5, "-1234,5"},
        {0.0001, "0,0001"}, {1.5e-6, "1,5E-6"},   {1e20, "1E20"},     {0, "0"},
        {123456789012345678.0, "1,23456789012346E17"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(FloatToStr(value), expected) << expected;
}

TEST(Regional, TryStrToFloatAcceptsOnlyTheRegionalForm) {
    const std::pair<const char*, double> accepted[] = {
        {"1,5", 1.5}, {" -2 ", -2}, {"+0,25", 0.25}, {"1,5E3", 1500}, {"2e-2", 0.02}, {",5", 0.5}, {"7,", 7},
    };
    for (const auto& [text, expected] : accepted) {
        double value = -99;
        EXPECT_TRUE(TryStrToFloat(text, value)) << text;
        EXPECT_DOUBLE_EQ(value, expected) << text;
    }
    for (const char* text : {"1.5", "1.000,00", "", " ", ",", "-", "1e", "abc", "1,5x", "1 5"}) {
        double value = -99;
        EXPECT_FALSE(TryStrToFloat(text, value)) << text;
        EXPECT_EQ(value, -99) << text;
    }
}

TEST(Regional, TryStrToIntTakesLeadingBlanksASignAndDecimalDigitsOnly) {
    const std::pair<const char*, int> accepted[] = {
        {"42", 42}, {"  -7", -7}, {"+5", 5}, {"007", 7}, {"2147483647", std::numeric_limits<int>::max()},
    };
    for (const auto& [text, expected] : accepted) {
        int value = -99;
        EXPECT_TRUE(TryStrToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    for (const char* text : {"", " ", "1 ", "1,0", "+-5", "-+5", "2147483648", "0x10", "abc"}) {
        int value = -99;
        EXPECT_FALSE(TryStrToInt(text, value)) << text;
        EXPECT_EQ(value, -99) << text;
    }
    EXPECT_EQ(StrToIntDef("12", 3), 12);
    EXPECT_EQ(StrToIntDef("1,5", 3), 3);
}
