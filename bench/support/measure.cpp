/*
 * Times work, reads memory and idle time from the kernel, and prints each figure beside its goal
 * on standard output. For a comparison, `TakeTurns` collects pairs of seconds, and `ReportTurns`
 * reduces each side to its median and passes both to `ReportRatio`. Goals are upper limits, and
 * missing one changes only the printed word, so a caller that wants to fail must check for itself.
 */
#include "bench/support/measure.h"

#include "platform/format.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace qx5::bench {
namespace {

// A value equal to the goal is met. NaN, as from 0 / 0, compares false and so reads as missed.
const char* Verdict(double value, double goal) {
    return value <= goal ? "met" : "MISSED";
}

} // namespace

double Seconds(const std::function<void()>& work, int runs) {
    // Stays the result if `runs` is below 1.
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        // The minimum, because other load on the machine can only lengthen a run.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double PeakMegabytes() {
    // The kernel's high-water mark of the process's memory, which `ResetPeak` can set back; the resource usage's
    // figure also keeps what threads that have ended saw.
    std::ifstream status("/proc/self/status");
    // From "VmHWM: 51200 kB" the text after the colon goes to `stod`, which skips the blanks and
    // stops at the unit: 51200 / 1024 gives 50.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024;
    // Reached only when no such line was found; Linux gives this figure in KiB too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

double IdleCoreSeconds() {
    // The first line sums all cores: "cpu user nice system idle iowait irq softirq steal ...", in clock ticks.
    std::ifstream stat("/proc/stat");
    std::string cpu;
    double user = 0;
    double nice = 0;
    double system = 0;
    double idle = 0;
    double iowait = 0;
    // A failed read leaves the stream failed, so the one check below covers all the fields.
    stat >> cpu >> user >> nice >> system >> idle >> iowait;
    if (!stat || cpu != "cpu")
        return 0;
    // At 100 ticks a second, 4500 idle and 500 waiting ticks make 50 s.
    return (idle + iowait) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void ResetPeak() {
    // The temporary stream is destroyed at the end of the statement, which flushes the write to
    // the kernel at once.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void ReportRatio(std::string_view what, double measured, double baseline, double goal, std::string_view unit) {
    const double ratio = measured / baseline;
    std::cout << Format("%-64s %7.2f x   goal %g x: %s (%.4g %s to %.4g %s)", what, ratio, goal, Verdict(ratio, goal),
                        measured, unit, baseline, unit)
              << std::endl;
}

Turns TakeTurns(int rounds, const std::function<double()>& measured, const std::function<double()>& baseline) {
    Turns turns;
    for (int round = 1; round <= rounds; ++round) {
        // One entry a side in each round, so equal indexes belong to the same round.
        turns.measured.push_back(measured());
        turns.baseline.push_back(baseline());
        double load = 0;
        getloadavg(&load, 1);
        std::cout << Format("  round %2d: %.4g s to %.4g s, %5.2f x (load %.1f)", round, turns.measured.back(),
                            turns.baseline.back(), turns.measured.back() / turns.baseline.back(), load)
                  << std::endl;
    }
    return turns;
}

// Takes a copy, because finding the middle reorders the values.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    // Everything before `middle` is now no greater than it, so the largest there is the lower
    // middle value: 4, 1, 3, 2 gives (3 + 2) / 2 = 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void ReportTurns(std::string_view what, const Turns& turns, double goal) {
    // Without values the iterators below would point at the end and must not be read.
    if (turns.measured.empty() || turns.baseline.empty())
        return;
    const auto [fewest, most] = std::minmax_element(turns.measured.begin(), turns.measured.end());
    const auto [fewestBase, mostBase] = std::minmax_element(turns.baseline.begin(), turns.baseline.end());
    ReportRatio(what, Median(turns.measured), Median(turns.baseline), goal);
    std::cout << Format("  medians of %zu rounds; range %.4g to %.4g s against %.4g to %.4g s", turns.measured.size(),
                        *fewest, *most, *fewestBase, *mostBase)
              << std::endl;
}

void ReportAmount(std::string_view what, double amount, std::string_view unit, double goal) {
    std::cout << Format("%-64s %7.2f %-3s goal %g %s: %s", what, amount, unit, goal, unit, Verdict(amount, goal))
              << std::endl;
}

} // namespace qx5::bench
