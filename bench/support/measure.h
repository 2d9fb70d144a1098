#pragma once

#include <functional>
#include <string_view>

namespace qx5::bench {

/// The wall-clock seconds of the quickest of `runs` runs.
double Seconds(const std::function<void()>& work, int runs = 1);

/// The most memory that this process has held so far, in MB.
double PeakMegabytes();

/// Prints `measured` seconds as a ratio to the `baseline` seconds of the same run, beside the highest ratio wanted.
void ReportRatio(std::string_view what, double measured, double baseline, double goal);

/// Prints an amount beside the most that is wanted.
void ReportAmount(std::string_view what, double amount, std::string_view unit, double goal);

} // namespace qx5::bench
