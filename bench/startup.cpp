// How quickly the service is ready, and what it costs while there is nothing to do.

#include "bench/support/measure.h"
#include "e2e/support/instance.h"
#include "platform/system_info.h"

#include <ctime>
#include <thread>

namespace {

using namespace qx5;
using namespace std::chrono_literals;

// Processor time the whole process has used so far, user and system time of its threads together,
// so only the difference of two calls says what a stretch of time cost.
double CpuSeconds(int processId) {
    clockid_t clock{};
    timespec time{};
    clock_getcpuclockid(processId, &clock);
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

} // namespace

int main() {
    test::Instance qx5;
    bool ready = false;
    bench::ReportAmount("ready, on an empty data root", bench::Seconds([&] { ready = qx5.Start(); }), "s", 1);
    if (!ready)
        return EXIT_FAILURE;

    std::this_thread::sleep_for(2s); // the start-up backup
    // Taken after the pause, so that the start-up work stays out of the idle figure.
    const double before = CpuSeconds(qx5.ProcessId());
    const double idle = bench::Seconds([] { std::this_thread::sleep_for(20s); });
    // Divides by the measured time, as a sleep may overrun: 0.1 s of processor time over 20 s
    // gives 0.5 %.
    bench::ReportAmount("idle, share of a core", 100 * (CpuSeconds(qx5.ProcessId()) - before) / idle, "%", 1);
    bench::ReportAmount("idle, memory", static_cast<double>(GetMemoryUsage(qx5.ProcessId()).currentKiB) / 1024, "MB",
                        60);
    return qx5.Stop();
}
