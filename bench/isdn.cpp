// OFTP over ISDN through the tests' own CAPI library: 10 MiB in one session at credit 100, against the same bytes
// through a socket pair in the X.25 packets that the line sends them in.
//
// The baseline is two threads of one process moving the same 10 MiB through a socket pair, one write and one read
// for each 128-byte packet. That is the block the line must move the data in: each DATA_B3 request carries one X.25
// data packet of 128 bytes (the registration's B3 data blocks), so both sides make one hand-over from one thread to
// the other per 128 bytes, and what the figure shows is what the line, the library and the session add to each of
// them. It is fair to the baseline, if anything: the socket pair moves bytes alone, while the session also reads the
// file, writes and syncs it at the other end and exchanges the protocol's commands, from the call to its release;
// and the kernel buffers some hundred kilobytes between writer and reader, while CAPI lets no more than a window of 7
// unconfirmed blocks, and 7 unanswered indications, be on their way. The session's 4096-byte buffer never travels as
// one piece over ISDN; the socket pair in such blocks is printed beside it only to show what the packet size itself
// costs.
//
// Neither side is pinned to a core: both run where the scheduler puts their threads, alike. The baseline's time has two
// modes, and that is why: when its reader is the quicker of the two threads, it empties the socket and sleeps, and then
// every write has to wake it, which slows the writer further, so the reader keeps running dry (some thousands of sleeps
// for the 82,000 packets, and up to two and a half times as long); when the reader is the slower, the socket's buffer
// stays full and neither waits for the other (a few dozen sleeps). Which of the two it is depends on the cores the
// threads land on and how busy those are; pinned to one core, the woken reader preempts the writer every few packets
// instead. The session's two line threads depend on the same luck. So the bench takes turns, a session and then a
// baseline, over several rounds (ISDN_BENCH_ROUNDS, 15 unless set), and judges the ratio of the two medians; every
// round is printed with the machine's load.
//
// The floor is measured in each round beside the session: the processor time of its busier line thread (the kernel's
// account of each thread: no schedule ends the session before that thread's work is done). Its sleeps and wakes, and
// the looks for the next message that a line makes before it sleeps while data move, are part of it. A hand-off is
// printed beside it, what it costs a thread that sleeps on a condition to run again once another thread has told it
// (measured in the same round, two threads telling each other in turn), with the busier thread's work on the 21
// packets that the windows let travel unanswered (7 requests unconfirmed, 7 on their way in the X.25 window, 7
// indications unanswered): where a hand-off takes longer than that work, a line that slept each time it ran dry would
// keep the other waiting, and the two would take turns.

#include "bench/support/measure.h"
#include "channels/channel_lock.h"
#include "channels/channel_manager.h"
#include "oftp/capi/capi_info.h"
#include "oftp/line/isdn_listener.h"
#include "oftp/support/session_fixture.h"
#include "oftp/support/test_capi.h"
#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qx5;

namespace {

constexpr std::size_t kBytes = 10 * 1024 * 1024;
constexpr int kBuffer = 4096;
constexpr int kCredit = 100;
constexpr double kPackets = static_cast<double>(kBytes) / 128;
/// The packets that may be on their way at once: the registration's 7 unconfirmed requests, the 7 of the X.25 window
/// that the network has confirmed, the receiver's 7 unanswered indications.
constexpr int kOnTheirWay = 21;
/// The times that the threads of this process have gone to sleep so far.
long ProcessSleeps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

/// The processor seconds of the calling thread so far.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// What the kernel counted for one thread: its processor seconds, and the seconds it stood ready without a core.
struct ThreadTimes {
    double cpu = 0;
    double waitedForCore = 0;
    auto operator<=>(const ThreadTimes&) const = default;
};

/// The times of each thread of this process named `name` (as the kernel keeps it, 15 characters at most), in the
/// order the threads were made.
std::vector<ThreadTimes> ThreadsNamed(std::string_view name) {
    std::vector<std::pair<long, ThreadTimes>> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name.substr(0, 15))
            continue;
        double ran = 0;
        double waited = 0;
        std::ifstream(task.path() / "schedstat") >> ran >> waited;
        found.emplace_back(std::stol(task.path().filename().string()), ThreadTimes{ran / 1e9, waited / 1e9});
    }
    std::ranges::sort(found);
    std::vector<ThreadTimes> times;
    for (const auto& [id, thread] : found)
        times.push_back(thread);
    return times;
}

/// What one hand-off between two threads costs here: a thread that sleeps on a condition until another tells it, as
/// a line thread waits in CAPI, until it runs. Two threads tell each other in turn; the mean of the hand-offs.
double HandOffSeconds() {
    constexpr int kTurns = 2000;
    std::mutex mutex;
    std::condition_variable told;
    int turn = 0; // even: the main thread's, odd: the other's
    // Told as the CAPI library tells a waiting application: after letting go of the lock.
    const auto pass = [&] {
        {
            const std::lock_guard lock(mutex);
            ++turn;
        }
        told.notify_all();
    };
    const auto await = [&](int parity) {
        std::unique_lock lock(mutex);
        told.wait(lock, [&] { return turn % 2 == parity; });
    };
    std::thread other([&] {
        for (int i = 0; i < kTurns; ++i) {
            await(1);
            pass();
        }
    });
    const double seconds = bench::Seconds([&] {
        for (int i = 0; i < kTurns; ++i) {
            pass();
            await(0);
        }
    });
    other.join();
    return seconds / (2 * kTurns);
}

/// Hands each accepted line its session and notes the releases; lines call it from their threads.
class Manager : public TMainControl {
public:
    int GetFreeChannelLocked(TL3Type) override { return 2; }
    bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line, ChannelLockHeld) override {
        L3AbstractLine& added = *line;
        accepted = std::move(line);
        handler.InitializePassiveConnection(added, caps, *this);
        return true;
    }
    void RemoveChannel(L3AbstractLine&, bool) override {}
    void StartDeallocateLine(L3AbstractLine&) override { ++released; }
    void LineTimeout(L3AbstractLine&, TTimeoutError) override { ++released; }

    TOdetCaps caps;
    std::unique_ptr<L3AbstractLine> accepted;
    std::atomic<int> released = 0;
};

class Bench : public test::OftpSession {
public:
    Bench() {
        GetServices().Adopt<oftp::TCapiInfo>(capi_.MakeCapiInfo());
        GetServices().Add<ChannelLock>();
        const auto isdn = [](TOFTPPartnerEdit& partner) { partner.SetL3Type(TL3Type::l3tISDN); };
        AddPartners('5', isdn, isdn);
        manager_.caps.window = kCredit;
        manager_.caps.bufSize = kBuffer;
        manager_.caps.compression = false;
    }
    void TestBody() override {}

    /// The processor seconds of each session's busier line thread, and of the sending and the receiving one.
    std::vector<double> busier;
    std::vector<double> sender;
    std::vector<double> receiver;
    /// The seconds that the two line threads stood ready while other work had the cores.
    std::vector<double> waitedForCore;
    /// The sleeps of each session's threads.
    std::vector<double> sleeps;

    double OneSession() {
        L3ISDNMultiListen listener(1, manager_, "4711", "4711");
        {
            const std::lock_guard lock(ChannelProtect());
            listener.SetListenStateProperty(TListenState::lsStopped);
            listener.SetOptions(manager_.caps);
            listener.StartListening();
        }
        if (!RunUntil([&] { return listener.ListenState() == TListenState::lsListening; }))
            throw Exception("The listener did not listen");
        // A name of its own for each round: the same name at the same second would be refused as a duplicate.
        const std::string name = Format("BIG%d", ++rounds_);
        JobPtr job = Job({{name, data_}});
        std::unique_ptr<L3AbstractLine> line;
        const long sleepsBefore = ProcessSleeps();
        const double seconds = bench::Seconds([&] {
            {
                const std::lock_guard lock(ChannelProtect());
                line = listener.CreateActiveLine({.isdnNumber = "4711"}, job->jobID);
                listener.InitializeActiveConnection(*line, manager_.caps, job, manager_);
            }
            if (!RunUntil([&] { return manager_.released == 2; }, std::chrono::minutes(5)))
                throw Exception("The session did not end");
        });
        // The line threads are the session's own: made for its call and ended with it, below. The caller's is made
        // first, before the call reaches the listener (whose thread's name begins alike, but which has little to do).
        const std::vector<ThreadTimes> lines = ThreadsNamed("QX5 - L3ISDN Line");
        std::vector<ThreadTimes> busiest = lines;
        std::ranges::sort(busiest, std::greater());
        busiest.resize(2);
        const bool senderFirst = std::ranges::find(lines, busiest[0]) < std::ranges::find(lines, busiest[1]);
        sender.push_back((senderFirst ? busiest[0] : busiest[1]).cpu);
        receiver.push_back((senderFirst ? busiest[1] : busiest[0]).cpu);
        busier.push_back(busiest[0].cpu);
        waitedForCore.push_back(busiest[0].waitedForCore + busiest[1].waitedForCore);
        sleeps.push_back(static_cast<double>(ProcessSleeps() - sleepsBefore));
        const Path received = home.inDir / name;
        if (!line->ConnSuccess() || std::filesystem::file_size(received) != kBytes)
            throw Exception("The file did not arrive whole");
        std::filesystem::remove(received);
        listener.ReleaseChannel(*line, TTimeoutError::NoTimeout);
        listener.ReleaseChannel(*manager_.accepted, TTimeoutError::NoTimeout);
        line.reset();
        manager_.accepted.reset();
        manager_.released = 0;
        return seconds;
    }

private:
    test::TestCapi capi_;
    Manager manager_;
    const std::string data_ = test::Noise(kBytes);
    int rounds_ = 0;
};

/// What the socket pair's two threads counted: their sleeps, the processor seconds of the busier one.
struct PairCounts {
    std::vector<double> sleeps;
    std::vector<double> busier;
};

/// The bytes from one thread to another through a socket pair, written and read in packets of `packet` bytes. Adds
/// what its threads counted to `counts`, if given.
double SocketPair(std::size_t packet, PairCounts* counts = nullptr) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw Exception("No socket pair");
    const std::string data(kBytes, 'x');
    const long sleepsBefore = ProcessSleeps();
    double writerCpu = 0;
    double readerCpu = 0;
    const double seconds = bench::Seconds([&] {
        std::thread writer([&] {
            const double cpuBefore = ThreadCpuSeconds();
            for (std::size_t sent = 0; sent < kBytes;) {
                const ssize_t written = ::write(ends[0], data.data() + sent, std::min(packet, kBytes - sent));
                if (written <= 0)
                    return;
                sent += static_cast<std::size_t>(written);
            }
            writerCpu = ThreadCpuSeconds() - cpuBefore;
        });
        const double cpuBefore = ThreadCpuSeconds();
        std::vector<char> room(packet);
        for (std::size_t received = 0; received < kBytes;) {
            const ssize_t read = ::read(ends[1], room.data(), room.size());
            if (read <= 0)
                break;
            received += static_cast<std::size_t>(read);
        }
        readerCpu = ThreadCpuSeconds() - cpuBefore;
        writer.join();
    });
    if (counts) {
        counts->sleeps.push_back(static_cast<double>(ProcessSleeps() - sleepsBefore));
        counts->busier.push_back(std::max(writerCpu, readerCpu));
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return seconds;
}

int Rounds() {
    const char* setting = std::getenv("ISDN_BENCH_ROUNDS");
    return setting ? std::max(1, std::atoi(setting)) : 15;
}

} // namespace

int main() {
    Bench session;
    PairCounts pair;
    std::vector<double> handOffs;
    const bench::Turns turns = bench::TakeTurns(
        Rounds(), [&] { return session.OneSession(); },
        [&] {
            const double seconds = SocketPair(128, &pair);
            handOffs.push_back(HandOffSeconds());
            return seconds;
        });
    bench::ReportTurns("10 MiB over ISDN at credit 100 against a socket pair in 128-byte packets", turns, 1.5);
    std::vector<double> blocks;
    for (std::size_t round = 0; round < turns.measured.size(); ++round)
        blocks.push_back(SocketPair(kBuffer));
    const double isdn = bench::Median(turns.measured);
    const double baseline = bench::Median(turns.baseline);
    const double block = bench::Median(blocks);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)",
                        "for comparison: a socket pair in 4096-byte blocks", isdn / block, isdn, block)
              << std::endl;
    // The busier thread's work on what the windows hold, in each round.
    std::vector<double> drains;
    for (std::size_t round = 0; round < turns.measured.size(); ++round)
        drains.push_back(session.busier[round] / kPackets * kOnTheirWay);
    const double floor = bench::Median(session.busier);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)", "floor: the busier line thread's processor time",
                        floor / baseline, floor, baseline)
              << std::endl;
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)",
                        "the busier line thread to the socket pair's busier thread",
                        bench::Median(session.busier) / bench::Median(pair.busier), bench::Median(session.busier),
                        bench::Median(pair.busier))
              << std::endl;
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)",
                        "the sending line thread to the receiving one, processor time",
                        bench::Median(session.sender) / bench::Median(session.receiver), bench::Median(session.sender),
                        bench::Median(session.receiver))
              << std::endl;
    std::cout << Format("%-64s %7.1f us  (no goal: the busier thread took %.1f us for 21 packets)",
                        "a hand-off between two threads", bench::Median(handOffs) * 1e6, bench::Median(drains) * 1e6)
              << std::endl;
    std::cout << Format("%-64s %7.4f s   (no goal)", "the two line threads' time ready without a core",
                        bench::Median(session.waitedForCore))
              << std::endl;
    // What each 128-byte block costs in hand-overs: a thread that sleeps has to be woken for the next one.
    std::cout << Format("%-64s %7.3f     (no goal: the baseline %.3f)", "sleeps of the session's threads per block",
                        bench::Median(session.sleeps) / kPackets, bench::Median(pair.sleeps) / kPackets)
              << std::endl;
}
