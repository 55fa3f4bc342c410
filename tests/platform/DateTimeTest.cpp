/*
 * Checks the platform date-time type. A date is a day count from 30/12/1899 with the time of day
 * as the fraction. The tests cover encoding and decoding, weekday numbering, pattern formatting
 * with Portuguese names, the short regional forms, second arithmetic, month bounds, and the
 * replaceable clock behind Now.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DateTime, EncodesDaysSinceTheEndOf1899AndDecodesBack) {
    struct Case { int y, m, d; double serial; };
    // Serial 0 is 30/12/1899, so 1900-01-01 is 2 and 1900-03-01 is 61: no 29/02/1900 is counted.
    const Case cases[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {1900, 3, 1, 61}, {2000, 2, 29, 36585},
        {2024, 1, 1, 45292}, {2024, 3, 15, 45366}, {2099, 12, 31, 73050},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).value, c.serial) << c.y << "-" << c.m << "-" << c.d;
        const DateParts back = DecodeDate({c.serial});
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, DaysOfTheWeekRunFromSundayToSaturday) {
    struct Case { int y, m, d, dia; const char* nome; };
    const Case cases[] = {
        {1899, 12, 30, 7, "sábado"}, {1899, 12, 24, 1, "domingo"}, {2024, 1, 31, 4, "quarta-feira"},
        {2024, 12, 29, 1, "domingo"}, {2025, 1, 4, 7, "sábado"},
    };
    for (const auto& c : cases) {
        // Day 1 is Sunday and day 7 is Saturday. The 23:59:59.999 time checks that a late fraction
        // does not change the weekday.
        EXPECT_EQ(DayOfWeek(EncodeDateTime(c.y, c.m, c.d, 23, 59, 59, 999)), c.dia) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(FormatDateTime("dddd", EncodeDate(c.y, c.m, c.d)), c.nome);
    }
}

TEST(DateTime, TimeOfDayIsTheFractionAndRoundsToTheMillisecond) {
    const TDateTime dt = EncodeDateTime(2024, 3, 15, 18, 30, 15, 250);
    // 18:30:15.250 is 66615.25 seconds, added to day 45366 as a fraction of 86400.
    EXPECT_DOUBLE_EQ(dt.value, 45366.0 + (18 * 3600 + 30 * 60 + 15.25) / 86400.0);
    const TimeParts t = DecodeTime(dt);
    EXPECT_EQ(t.hour, 18);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.millisecond, 250);
    EXPECT_EQ(DateOf(dt).value, 45366.0);
    EXPECT_DOUBLE_EQ(TimeOf(dt).value, EncodeTime(18, 30, 15, 250).value);

    // Less than half a millisecond before midnight is midnight of the next day, for the
    // date and the time alike, so a formatted stamp never reads "24:00".
    const TDateTime almostMidnight{45366.0 + (86'400'000 - 0.4) / 86'400'000.0};
    EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss.zzz", almostMidnight), "16/03/2024 00:00:00.000");
}

TEST(DateTime, FormatsTheSystemsPatternsWithFixedBrazilianSeparators) {
    const TDateTime dt = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);  // a Tuesday
    // Single letters drop leading zeros, so 45 ms prints as 45 under z. Quoted text is literal,
    // and the four- and three-letter forms give full and short Portuguese names.
    const std::pair<const char*, const char*> cases[] = {
        {"dd/MM/yyyy hh:mm:ss.zzz", "05/03/2024 07:08:09.045"},
        {"yyyyMMdd", "20240305"},
        {"dd.MM.yyyy", "05.03.2024"},
        {"dd.MM.yyyy hh:mm:ss.zzz", "05.03.2024 07:08:09.045"},
        {"yyyyMMddhhmmsszzz", "20240305070809045"},
        {"MMyyyy", "032024"},
        {"yyyy-MM", "2024-03"},
        {"yyyy/MM/dd hh:mm:ss", "2024/03/05 07:08:09"},
        {"hh:mm", "07:08"},
        {"hh:mm dd/mm", "07:08 05/03"},        // "mm" is minutes only right after an hour
        {"d/m/yy h:n:s.z", "5/3/24 7:8:9.45"},
        {"dddd, dd 'de' MMMM", "terça-feira, 05 de março"},
        {"ddd MMM", "ter mar"},
        {"\"hh\" hh", "hh 07"},
    };
    for (const auto& [pattern, expected] : cases) EXPECT_EQ(FormatDateTime(pattern, dt), expected) << pattern;
}

TEST(DateTime, RegionalShortFormsLeaveOutMidnight) {
    EXPECT_EQ(DateToStr(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)), "05/03/2024");
    EXPECT_EQ(TimeToStr(EncodeTime(7, 8, 9, 0)), "07:08:09");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)), "05/03/2024 07:08:09");
    // When the time is exactly midnight, DateTimeToStr leaves out the time part.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");
}

TEST(DateTime, WholeSecondsBetweenAreExactAndSigned) {
    const TDateTime nine = EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    const TDateTime noon = EncodeDateTime(2024, 3, 15, 12, 0, 0, 0);
    struct Case { TDateTime now, then; long long seconds; };
    // The result is rounded to whole seconds, so 4 h computed as 14399.999... gives 14400. The
    // sign is now minus then, and two times 1 ms apart across midnight give 0.
    const Case cases[] = {
        {noon, nine, 3 * 3600},
        {EncodeDateTime(2024, 3, 15, 4, 0, 0, 0), EncodeDate(2024, 3, 15), 4 * 3600},  // not 14399.999...
        {nine, noon, -3 * 3600},
        {noon, IncSecond(nine, 1), 3 * 3600 - 1},
        {EncodeDateTime(2024, 3, 17, 12, 0, 0, 0), noon, 2 * 86400},
        {EncodeDateTime(2024, 3, 16, 0, 0, 0, 0), EncodeDateTime(2024, 3, 15, 23, 59, 59, 999), 0},
        {nine, EncodeDateTime(2024, 3, 15, 9, 59, 0, 0), -59 * 60},
    };
    for (const auto& c : cases) EXPECT_EQ(SecondsBetween(c.now, c.then), c.seconds);
}

TEST(DateTime, IncrementsCrossMidnightAndMonthEnds) {
    const TDateTime late = EncodeDateTime(2024, 2, 29, 23, 59, 59, 0);
    EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss", IncSecond(late, 1)), "01/03/2024 00:00:00");
    EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss", IncSecond(late, -86400)), "28/02/2024 23:59:59");
    // 366 days from 29/02/2024 lands on 01/03/2025, because 2025 has no 29 February.
    EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss", IncSecond(late, 86400LL * 366)), "01/03/2025 23:59:59");
    EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss", IncSecond(late, -86400 * 7)), "22/02/2024 23:59:59");
}

TEST(DateTime, MonthsStartAndEndAcrossYearsAndLeapDays) {
    const struct {
        TDateTime dia;
        int meses;
        const char *inicio, *fim;
    } casos[] = {
        {EncodeDateTime(2024, 3, 15, 10, 0, 0, 0), -1, "01/02/2024 00:00:00.000", "29/02/2024 23:59:59.999"},
        {EncodeDateTime(2023, 3, 1, 0, 0, 0, 0), -1, "01/02/2023 00:00:00.000", "28/02/2023 23:59:59.999"},
        {EncodeDate(2024, 1, 31), -1, "01/12/2023 00:00:00.000", "31/12/2023 23:59:59.999"},
        {EncodeDate(2024, 12, 31), 1, "01/01/2025 00:00:00.000", "31/01/2025 23:59:59.999"},
        {EncodeDate(2024, 5, 10), -25, "01/04/2022 00:00:00.000", "30/04/2022 23:59:59.999"},
        {EncodeDate(2024, 5, 10), 0, "01/05/2024 00:00:00.000", "31/05/2024 23:59:59.999"},
    };
    for (const auto& caso : casos) {
        const TDateTime inicio = StartOfTheMonth(caso.dia, caso.meses);
        EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss.zzz", inicio), caso.inicio);
        EXPECT_EQ(FormatDateTime("dd/MM/yyyy hh:mm:ss.zzz", EndOfTheMonth(inicio)), caso.fim);
    }
}

TEST(DateTime, NowFollowsTheInstalledClockUntilItIsRemoved) {
    const TDateTime fixed = EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);
    SetClock([fixed] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    // An empty function removes the clock. The year check only shows that Now has returned to the
    // system time.
    SetClock({});
    EXPECT_GT(DecodeDate(Now()).year, 2023);
}
