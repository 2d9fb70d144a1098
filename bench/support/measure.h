#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace qx5::bench {

/// The wall-clock seconds of the quickest of `runs` runs.
double Seconds(const std::function<void()>& work, int runs = 1);

/// The most memory that this process has held so far, in MB.
double PeakMegabytes();
/// Forgets that peak: `PeakMegabytes` counts again from what the process holds now.
void ResetPeak();

/// Prints `measured` seconds, or another `unit`, as a ratio to the `baseline` of the same run, beside the highest
/// ratio wanted.
void ReportRatio(std::string_view what, double measured, double baseline, double goal, std::string_view unit = "s");

/// The seconds of a piece of work and of its baseline, run in turns so that both meet the same load.
struct Turns {
    std::vector<double> measured;
    std::vector<double> baseline;
};

/// Runs `measured` and then `baseline`, `rounds` times, each returning its own seconds, and prints every round with
/// the machine's load as it goes.
Turns TakeTurns(int rounds, const std::function<double()>& measured, const std::function<double()>& baseline);

/// The middle value; the mean of the two middle ones for an even count.
double Median(std::vector<double> values);

/// Prints the median of the measured seconds as a ratio to the median of the baseline's, beside the highest ratio
/// wanted, with the range of each.
void ReportTurns(std::string_view what, const Turns& turns, double goal);

/// The seconds that all the machine's cores together have spent idle or waiting for the disk so far (/proc/stat).
/// Over a stretch of work, its growth plus the processor time of the work itself, over the stretch's seconds, is the
/// number of cores that other processes left free for the work.
double IdleCoreSeconds();

/// Prints an amount beside the most that is wanted.
void ReportAmount(std::string_view what, double amount, std::string_view unit, double goal);

} // namespace qx5::bench
