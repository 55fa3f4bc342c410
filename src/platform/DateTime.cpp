#include "platform/DateTime.h"

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

constexpr long long MSecsPerDay = 86'400'000;
constexpr long long MSecsPerSecond = 1'000;

// Day number of a civil date counted from 1 Jan 1970 (proleptic Gregorian calendar).
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

DateParts CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// 30 Dec 1899, day 0 of TDateTime, counted from 1 Jan 1970; a compile-time constant so
// that dates encoded during static initialisation of other files are right too.
constexpr long long DateDelta = DaysFromCivil(1899, 12, 30);

// The value rounded to whole milliseconds, split into a day number and the time of day.
// A negative value keeps its time of day as a positive fraction, as in Delphi.
struct Stamp { long long day; long long msOfDay; };

Stamp ToStamp(TDateTime dt) {
    const long long total = std::llround(dt.value * MSecsPerDay);
    return {total / MSecsPerDay, std::llabs(total) % MSecsPerDay};
}

long long MillisecondsBetween(TDateTime now, TDateTime then) {
    return std::llround((now.value - then.value) * MSecsPerDay);
}

std::mutex clockMutex;
std::function<TDateTime()> clockOverride;
std::atomic<bool> clockOverridden = false;  // spares the lock while no test clock is set

// A date and a time of day as one value. Before day 0 the time of day still counts
// forward from midnight (Delphi's rule).
TDateTime Join(TDateTime date, TDateTime time) {
    return {date.value < 0 ? date.value - time.value : date.value + time.value};
}

TDateTime SystemNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Readings come many to a second (every log line takes two): the local time and the
    // date of a second are worked out once.
    thread_local std::time_t lastSeconds = -1;
    thread_local std::tm local{};
    thread_local TDateTime date;
    if (seconds != lastSeconds) {
        localtime_r(&seconds, &local);
        date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        lastSeconds = seconds;
    }
    return Join(date, EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms));
}

// Brazilian Portuguese names, fixed whatever the machine's locale says.
constexpr std::array<const char*, 12> ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                         "jul", "ago", "set", "out", "nov", "dez"};
constexpr std::array<const char*, 12> LongMonthNames = {"janeiro", "fevereiro", "março",    "abril",
                                                        "maio",    "junho",     "julho",    "agosto",
                                                        "setembro", "outubro",  "novembro", "dezembro"};
constexpr std::array<const char*, 7> ShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr std::array<const char*, 7> LongDayNames = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                                     "quinta-feira", "sexta-feira",   "sábado"};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void AppendNumber(std::string& out, long long number, int minDigits) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const auto length = static_cast<int>(end - digits);
    if (length < minDigits) out.append(static_cast<std::size_t>(minDigits - length), '0');
    out.append(digits, static_cast<std::size_t>(length));
}

} // namespace

TDateTime EncodeDate(int year, int month, int day) {
    return {static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                DateDelta)};
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    const long long ms = ((hour * 60LL + minute) * 60 + second) * MSecsPerSecond + millisecond;
    return {static_cast<double>(ms) / MSecsPerDay};
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return Join(EncodeDate(year, month, day), EncodeTime(hour, minute, second, millisecond));
}

DateParts DecodeDate(TDateTime dt) {
    return CivilFromDays(ToStamp(dt).day + DateDelta);
}

TimeParts DecodeTime(TDateTime dt) {
    long long ms = ToStamp(dt).msOfDay;
    TimeParts parts;
    parts.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    parts.second = static_cast<int>(ms % 60);
    ms /= 60;
    parts.minute = static_cast<int>(ms % 60);
    parts.hour = static_cast<int>(ms / 60);
    return parts;
}

int DayOfWeek(TDateTime dt) {
    const long long days = ToStamp(dt).day + DateDelta;
    return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;  // 1 Jan 1970 was a Thursday
}

TDateTime DateOf(TDateTime dt) {
    return {static_cast<double>(ToStamp(dt).day)};
}

TDateTime TimeOf(TDateTime dt) {
    return {static_cast<double>(ToStamp(dt).msOfDay) / MSecsPerDay};
}

TDateTime StartOfTheMonth(TDateTime dt, int months) {
    const DateParts date = DecodeDate(dt);
    const int index = date.year * 12 + (date.month - 1) + months;  // months since year 0
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    return EncodeDate(year, index - year * 12 + 1, 1);
}

TDateTime EndOfTheMonth(TDateTime dt) {
    const TDateTime last = {StartOfTheMonth(dt, 1).value - 1};
    const DateParts date = DecodeDate(last);
    return EncodeDateTime(date.year, date.month, date.day, 23, 59, 59, 999);
}

std::string FormatDateTime(std::string_view pattern, TDateTime dt) {
    const DateParts date = DecodeDate(dt);
    const TimeParts time = DecodeTime(dt);
    const int weekDay = DayOfWeek(dt) - 1;

    std::string out;
    out.reserve(pattern.size() + 8);
    char lastToken = 0;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '"' || c == '\'') {
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        char token = Upper(c);
        if (token < 'A' || token > 'Z') {
            out.push_back(c);  // "/" and ":" are the Brazilian separators themselves
            ++i;
            continue;
        }
        size_t count = 1;
        while (i + count < pattern.size() && Upper(pattern[i + count]) == token) ++count;
        i += count;
        if (token == 'M' && lastToken == 'H') token = 'N';  // "hh:mm" means minutes
        lastToken = token;
        switch (token) {
        case 'D':
            if (count <= 2) AppendNumber(out, date.day, static_cast<int>(count));
            else out += (count == 3 ? ShortDayNames : LongDayNames)[weekDay];
            break;
        case 'M':
            if (count <= 2) AppendNumber(out, date.month, static_cast<int>(count));
            else out += (count == 3 ? ShortMonthNames : LongMonthNames)[date.month - 1];
            break;
        case 'Y':
            if (count <= 2) AppendNumber(out, date.year % 100, 2);
            else AppendNumber(out, date.year, 4);
            break;
        case 'H': AppendNumber(out, time.hour, count >= 2 ? 2 : 1); break;
        case 'N': AppendNumber(out, time.minute, count >= 2 ? 2 : 1); break;
        case 'S': AppendNumber(out, time.second, count >= 2 ? 2 : 1); break;
        case 'Z': AppendNumber(out, time.millisecond, count >= 3 ? 3 : 1); break;
        default: out.append(pattern.substr(i - count, count)); break;
        }
    }
    return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime("dd/MM/yyyy", dt); }

std::string TimeToStr(TDateTime dt) { return FormatDateTime("hh:mm:ss", dt); }

std::string DateTimeToStr(TDateTime dt) {
    return ToStamp(dt).msOfDay == 0 ? DateToStr(dt) : FormatDateTime("dd/MM/yyyy hh:mm:ss", dt);
}

TDateTime Now() {
    if (!clockOverridden.load(std::memory_order_acquire)) return SystemNow();
    std::function<TDateTime()> clock;
    {
        std::lock_guard lock(clockMutex);
        clock = clockOverride;
    }
    return clock ? clock() : SystemNow();
}

void SetClock(std::function<TDateTime()> clock) {
    std::lock_guard lock(clockMutex);
    clockOverride = std::move(clock);
    clockOverridden.store(static_cast<bool>(clockOverride), std::memory_order_release);
}

long long SecondsBetween(TDateTime now, TDateTime then) { return MillisecondsBetween(now, then) / MSecsPerSecond; }

TDateTime IncSecond(TDateTime dt, long long seconds) {
    return {dt.value + static_cast<double>(seconds) / (MSecsPerDay / MSecsPerSecond)};
}

} // namespace platform
