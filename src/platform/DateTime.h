#pragma once
// The suite's date-time: days since 30 Dec 1899, the fraction being the time of day,
// always local time. Formatting follows the Delphi patterns the system uses, with the
// Brazilian regional separators fixed ("/" for dates, ":" for times).
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct TDateTime {
    double value = 0.0;
    friend auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

struct DateParts { int year = 0, month = 0, day = 0; };
struct TimeParts { int hour = 0, minute = 0, second = 0, millisecond = 0; };

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
DateParts DecodeDate(TDateTime dt);
TimeParts DecodeTime(TDateTime dt);
int DayOfWeek(TDateTime dt);     // 1 Sunday ... 7 Saturday
TDateTime DateOf(TDateTime dt);  // midnight of the same day
TDateTime TimeOf(TDateTime dt);  // time of day only
// Midnight of the first day of dt's month, `months` months on (negative: back).
TDateTime StartOfTheMonth(TDateTime dt, int months = 0);
// The last moment (23:59:59.999) of dt's month.
TDateTime EndOfTheMonth(TDateTime dt);

// Delphi-style patterns: d dd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz and the
// letter M for months ("yyyyMMdd", "dd/MM/yyyy hh:mm:ss.zzz", "dd.MM.yyyy").
// As in Delphi, "mm" right after an hour means minutes. Quoted passages are literal.
std::string FormatDateTime(std::string_view pattern, TDateTime dt);

// The regional short forms: "dd/MM/yyyy", "hh:mm:ss", and both joined by a blank (the
// time left out at midnight, as Delphi's DateTimeToStr does).
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt);

// The clock every unit reads; tests may install their own (empty function: the real
// local clock again).
TDateTime Now();
void SetClock(std::function<TDateTime()> clock);

// Whole units from `then` to `now`, truncated toward zero; negative when `then` is
// later than `now`.
long long SecondsBetween(TDateTime now, TDateTime then);
TDateTime IncSecond(TDateTime dt, long long seconds);

} // namespace platform
