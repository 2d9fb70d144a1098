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
#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qx5;

namespace {

constexpr std::size_t kBytes = 10 * 1024 * 1024;
constexpr int kBuffer = 4096;

/// The user and system seconds of all threads of this process so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// The times that the threads of this process have gone to sleep so far.
long ProcessSleeps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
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
        manager_.caps.window = 100;
        manager_.caps.bufSize = kBuffer;
        manager_.caps.compression = false;
    }
    void TestBody() override {}

    /// The CPU seconds of each session, its line threads and the library's together.
    std::vector<double> cpu;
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
        const double cpuBefore = ProcessCpuSeconds();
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
        cpu.push_back(ProcessCpuSeconds() - cpuBefore);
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

/// The bytes from one thread to another through a socket pair, written and read in packets of `packet` bytes. Adds
/// the threads' sleeps to `sleeps`, if given.
double SocketPair(std::size_t packet, std::vector<double>* sleeps = nullptr) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw Exception("No socket pair");
    const std::string data(kBytes, 'x');
    const long sleepsBefore = ProcessSleeps();
    const double seconds = bench::Seconds([&] {
        std::thread writer([&] {
            for (std::size_t sent = 0; sent < kBytes;) {
                const ssize_t written = ::write(ends[0], data.data() + sent, std::min(packet, kBytes - sent));
                if (written <= 0)
                    return;
                sent += static_cast<std::size_t>(written);
            }
        });
        std::vector<char> room(packet);
        for (std::size_t received = 0; received < kBytes;) {
            const ssize_t read = ::read(ends[1], room.data(), room.size());
            if (read <= 0)
                break;
            received += static_cast<std::size_t>(read);
        }
        writer.join();
    });
    if (sleeps)
        sleeps->push_back(static_cast<double>(ProcessSleeps() - sleepsBefore));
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
    std::vector<double> baselineSleeps;
    const bench::Turns turns = bench::TakeTurns(
        Rounds(), [&] { return session.OneSession(); }, [&] { return SocketPair(128, &baselineSleeps); });
    bench::ReportTurns("10 MiB over ISDN at credit 100 against a socket pair in 128-byte packets", turns, 1.5);
    std::vector<double> blocks;
    for (std::size_t round = 0; round < turns.measured.size(); ++round)
        blocks.push_back(SocketPair(kBuffer));
    const double isdn = bench::Median(turns.measured);
    const double block = bench::Median(blocks);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)",
                        "for comparison: a socket pair in 4096-byte blocks", isdn / block, isdn, block)
              << std::endl;
    // The session's floor: its work, spread over its two line threads at best, against the baseline's quickest
    // round, where its reader never sleeps. No session can come below that ratio, however its threads meet.
    const double cpu = bench::Median(session.cpu);
    const double quickest = *std::ranges::min_element(turns.baseline);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)",
                        "floor: the session's CPU time halved, to the quickest baseline", cpu / 2 / quickest, cpu / 2,
                        quickest)
              << std::endl;
    // What each 128-byte block costs in hand-overs: a thread that sleeps has to be woken for the next one.
    const double packets = static_cast<double>(kBytes) / 128;
    std::cout << Format("%-64s %7.3f     (no goal: the baseline %.3f)", "sleeps of the session's threads per block",
                        bench::Median(session.sleeps) / packets, bench::Median(baselineSleeps) / packets)
              << std::endl;
}
