#pragma once
// Our figure beside its floor, both measured in the same run. The rounds alternate ours
// and the floor, so both meet the same load on the machine; each figure is printed as
// the median round with the spread of the rounds, and the ratio as the median of the
// rounds' ratios.
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Seconds that `work` takes.
double Seconds(const std::function<void()>& work);

struct Rounds {
    std::vector<double> ours, floor;  // seconds per round
};

// Runs `rounds` rounds of ours then the floor; `before` (not timed) prepares each run.
Rounds Alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& floor,
                 const std::function<void()>& before = {});

// "label: ours 1.23 s (1.20-1.30), floor 1.00 s (0.98-1.02), ratio 1.23 (1.20-1.26)",
// with the time of one round divided by `perRound` and shown in `unit` ("s", "ms", "us").
// The ratio is ours over the floor: lower is better.
void PrintTimes(const std::string& label, const Rounds& rounds, double perRound, const std::string& unit);

// The same as rates ("lines/s"): `items` per round over its time. The ratio is ours over
// the floor: higher is better.
void PrintRates(const std::string& label, const Rounds& rounds, double items, const std::string& unit);

} // namespace bench
