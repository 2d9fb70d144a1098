// Partner scripts that fall due together must all start at once, and the scheduler must cost next to nothing while
// nothing is due.

#include "bench/support/measure.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "eps/eps_module.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/services.h"

#include <algorithm>
#include <ctime>

namespace {

using namespace qx5;
using namespace std::chrono_literals;

constexpr int kPartners = 100;

struct Installation {
    test::EdiProcessingServices edi;
    Path results = edi.Root() / "results";

    /// Scripts that are due at once, or only at a time half a day away.
    explicit Installation(bool due) {
        RegisterEps(edi.GetServices());
        if (!OdetteInit().InitModule("EPScripting"))
            throw Exception("The partner scripts did not start");
        ForceDirectories(results);
        for (int i = 0; i < kPartners; ++i) {
            TEditBatches scripts;
            scripts.NewBatch();
            scripts.SetType(TBatchType::btTimerBatch);
            scripts.SetName(Format("Fetch %d", i));
            scripts.SetActive(true);
            if (due) {
                scripts.SetTimerInterval(60);
            } else {
                scripts.SetExecuteOnce(true);
                scripts.SetExecuteTime((Now().Parts().hour + 12) % 24, 0);
            }
            scripts.SetScript(Format("date +%%s.%%N > \"%s/%d\"", results.native(), i));
            scripts.SaveBatch();

            TEPSPartnerEdit partners;
            partners.GetNewSet();
            partners.SetName(Format("Partner %d", i));
            partners.SetEnabled(true);
            partners.SetDirIncoming((edi.Root() / "in" / std::to_string(i)).native());
            ForceDirectories(edi.Root() / "in" / std::to_string(i));
            partners.SaveCurrentSet();
        }
    }

    TBatchTimer& Timer() { return *BatchTimer(); }
};

double CpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

/// Seconds between the first and the last of the scripts' own start times.
double StartSpread() {
    Installation installation(true);
    TestClock clock(Now());
    installation.Timer().RefreshList();
    clock.Advance(20s); // one scheduler step: every script is due
    installation.Timer().TimerProc();
    // A run has ended once the graph that ran its script has finished; only then is its file whole.
    const auto ended = [&] {
        return installation.Timer().QueueSize() == 0 && FindService<EpsModule>()->Executor()->ExecCount() == 0;
    };
    if (!installation.edi.RunUntil(ended) || DirContent(installation.results).size() != kPartners)
        throw Exception("The scripts did not all run");
    std::vector<double> starts;
    for (const std::string& name : DirContent(installation.results))
        starts.push_back(std::stod(test::Slurp(installation.results / name)));
    const auto [first, last] = std::ranges::minmax(starts);
    return last - first;
}

/// The CPU milliseconds that the scheduler takes per minute while nothing is due: 60 ms are 0.1 % of a core.
double IdleCpuMillisecondsPerMinute() {
    Installation installation(false);
    TestClock clock(Now());
    installation.Timer().RefreshList();
    // Ten minutes of one-second ticks, with the steps and folder checks that fall into them.
    constexpr int kTicks = 600;
    const double start = CpuSeconds();
    for (int tick = 0; tick < kTicks; ++tick) {
        clock.Advance(1s);
        installation.Timer().TimerProc();
    }
    return (CpuSeconds() - start) * 1000 / (kTicks / 60.0);
}

} // namespace

int main() {
    bench::ReportAmount("100 timer scripts due at once: spread of their starts", StartSpread(), "s", 1);
    bench::ReportAmount("scheduler with 100 partners and scripts, nothing due: CPU per minute",
                        IdleCpuMillisecondsPerMinute(), "ms", 60);
}
