#include "bench/support/measure.h"

#include "platform/format.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <sys/resource.h>

namespace qx5::bench {
namespace {

const char* Verdict(double value, double goal) {
    return value <= goal ? "met" : "MISSED";
}

} // namespace

double Seconds(const std::function<void()>& work, int runs) {
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void ReportRatio(std::string_view what, double measured, double baseline, double goal) {
    const double ratio = measured / baseline;
    std::cout << Format("%-64s %7.2f x   goal %g x: %s (%.4g s to %.4g s)", what, ratio, goal, Verdict(ratio, goal),
                        measured, baseline)
              << std::endl;
}

void ReportAmount(std::string_view what, double amount, std::string_view unit, double goal) {
    std::cout << Format("%-64s %7.2f %-3s goal %g %s: %s", what, amount, unit, goal, unit, Verdict(amount, goal))
              << std::endl;
}

} // namespace qx5::bench
