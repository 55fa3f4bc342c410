#include "Comparison.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace bench {
namespace {

struct Spread {
    double median, low, high;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::vector<double> Map(const std::vector<double>& values, const std::function<double(double)>& f) {
    std::vector<double> mapped;
    for (const double value : values) mapped.push_back(f(value));
    return mapped;
}

std::vector<double> Ratios(const std::vector<double>& ours, const std::vector<double>& floor, bool oursOverFloor) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(oursOverFloor ? ours[i] / floor[i] : floor[i] / ours[i]);
    return ratios;
}

// Three significant digits, whole numbers from 100 up.
std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
    return text;
}

void Print(const std::string& label, const std::vector<double>& ours, const std::vector<double>& floor,
           const std::vector<double>& ratios, const std::string& unit) {
    const Spread o = SpreadOf(ours), f = SpreadOf(floor), r = SpreadOf(ratios);
    std::printf("%s: ours %s %s (%s-%s), floor %s %s (%s-%s), ratio %.2f (%.2f-%.2f), %zu rounds\n", label.c_str(),
                Figure(o.median).c_str(), unit.c_str(), Figure(o.low).c_str(), Figure(o.high).c_str(),
                Figure(f.median).c_str(), unit.c_str(), Figure(f.low).c_str(), Figure(f.high).c_str(), r.median, r.low,
                r.high, ours.size());
    std::fflush(stdout);
}

} // namespace

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Rounds Alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& floor,
                 const std::function<void()>& before) {
    Rounds result;
    for (int round = 0; round < rounds; ++round) {
        if (before) before();
        result.ours.push_back(Seconds(ours));
        if (before) before();
        result.floor.push_back(Seconds(floor));
    }
    return result;
}

void PrintTimes(const std::string& label, const Rounds& rounds, double perRound, const std::string& unit) {
    const double scale = unit == "us" ? 1e6 : unit == "ms" ? 1e3 : 1.0;
    const auto per = [&](double seconds) { return seconds / perRound * scale; };
    Print(label, Map(rounds.ours, per), Map(rounds.floor, per), Ratios(rounds.ours, rounds.floor, true), unit);
}

void PrintRates(const std::string& label, const Rounds& rounds, double items, const std::string& unit) {
    const auto rate = [&](double seconds) { return items / seconds; };
    Print(label, Map(rounds.ours, rate), Map(rounds.floor, rate), Ratios(rounds.ours, rounds.floor, false), unit);
}

} // namespace bench
