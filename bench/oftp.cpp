// OFTP between two real instances on loopback, session time only (from the first byte written on the receiving side
// to the file in its incoming folder, or to the last receipt back at the sender), each beside the same data moved by
// other means in the same run: one large file with a tuned and with the default buffer and credit, the same over
// TLS, many small files with their receipts, and 32 partners at once. OFTP_BENCH_MB sets the size of the large file
// (1024 unless set). With OFTP_BENCH_BEFORE naming another build of the program, each part runs with that build and
// with this one in turn, so that both meet the same load (this one second, or first with OFTP_BENCH_AFTER_FIRST=1).
// OFTP_BENCH_ROUNDS=N runs it all N times and ends with the median of each figure's ratios; each ratio is to a
// baseline measured just before its session.

#include "bench/support/measure.h"
#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "partners/mandant_manager.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"
#include "support/wait.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>

namespace qx5::bench {
namespace {

using namespace std::chrono_literals;
using test::Instance;
using test::TestPartner;
using Tune = std::function<void(TOFTPPartnerEdit&)>;

/// The certificates of a call over TLS, or of files that are signed and encrypted: the authority that both trust,
/// and each station's own.
struct Certificates {
    test::Identity authority;
    test::Identity own;
    test::Identity partner;
    bool overTls = true;
};

/// Gives `qx5` the own Odette ID "O0013<own>", one partner `partner` at `address`, and a rule that sends whatever
/// is dropped into "$DATA$\Drop" to that partner; over TLS when `tls` is given.
TestPartner Prepare(const Instance& qx5, const std::string& own, const std::string& partner, const std::string& address,
                    const Tune& tune, const Certificates* tls = nullptr) {
    test::CoreServices data;
    RegisterPartners(data.GetServices());
    if (tls)
        test::StartSecurity(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi(own), "");
    const TestPartner added = test::AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) {
        record.SetAddress(tls && tls->overTls ? address + ":6619" : address);
        if (tls && tls->overTls) {
            record.SetL3Type(TL3Type::l3tTLS);
            record.ChangeSpecialFuncs().noDomainValidation = true;
        }
        if (tune)
            tune(record);
    });
    if (tls) {
        using enum TCertUsage;
        const TCertUsageSet usages =
            tls->overTls ? TCertUsageSet{cuOFTP2_TLS}
                         : TCertUsageSet{cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning};
        CertDB().AddCertificate(tls->authority.cert, TCertDBStore::csUserCA);
        CertDB().SetOwnCert(tls->own.cert, 0, usages);
        CertDB().AddPartnerCert(added.keyCode, usages, {}, std::nullopt, tls->partner.cert);
    }
    data.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                 added.keyCode));
    data.Restart();
    std::filesystem::create_directories(qx5.Root() / "Drop");
    test::ShellOutput("cp -a . " + test::ShellQuote(qx5.Root().native()), data.Root());
    return {added.keyCode, qx5.Root() / std::filesystem::relative(added.inDir, data.Root()),
            qx5.Root() / std::filesystem::relative(added.outDir, data.Root())};
}

/// The most memory a process has held, in MB.
double PeakMegabytesOf(int pid) {
    std::ifstream status(Format("/proc/%d/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

/// The files of `folder` whose names begin with `prefix`.
std::size_t Entries(const Path& folder, std::string_view prefix) {
    std::error_code error;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.native(), error))
        count += entry.path().filename().native().starts_with(prefix) ? 1 : 0;
    return count;
}

struct Session {
    double toFiles = 0;    ///< until the last file is in the receiver's incoming folder
    double toReceipts = 0; ///< until the sender has the last receipt
    double endToEnd = 0;   ///< from the drop to the last file in the receiver's incoming folder
    double senderMB = 0;
    double receiverMB = 0;
};

/// Two instances; `drop` puts the files into the sender's drop folder, `count` files whose names begin with
/// `prefix`. Their data roots are below `keep` when it is given, and stay there after the session.
std::optional<Session> Exchange(const Tune& tune, const std::function<void(const Path& drop)>& drop,
                                std::string_view prefix, std::size_t count, const Certificates* tls = nullptr,
                                const Path& keep = {}) {
    Instance sender(keep.empty() ? Path() : keep / "sender");
    Instance receiver(keep.empty() ? Path() : keep / "receiver");
    const std::optional<Certificates> back =
        tls ? std::optional(Certificates{tls->authority, tls->partner, tls->own, tls->overTls}) : std::nullopt;
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address(), tune, tls);
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address(), tune, back ? &*back : nullptr);
    if (!receiver.Start() || !sender.Start()) {
        std::cerr << sender.Output() << receiver.Output();
        return std::nullopt;
    }
    const auto dropped = std::chrono::steady_clock::now();
    drop(sender.Root() / "Drop");
    const auto limit = std::chrono::steady_clock::now() + 30min;
    const auto poll = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    };
    Session session;
    // The reception begins under a hidden name.
    if (!poll([&] { return Entries(fromSender.inDir, ".qx5-") + Entries(fromSender.inDir, prefix) > 0; }))
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!poll([&] { return Entries(fromSender.inDir, prefix) >= count; }))
        return std::nullopt;
    session.toFiles = since();
    session.endToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count();
    if (!poll([&] { return Entries(toReceiver.outDir / "backup", prefix) >= count; }))
        return std::nullopt;
    session.toReceipts = since();
    session.senderMB = PeakMegabytesOf(sender.ProcessId());
    session.receiverMB = PeakMegabytesOf(receiver.ProcessId());
    sender.Stop();
    receiver.Stop();
    return session;
}

Tune Tuned(int buffer, int credit) {
    return [=](TOFTPPartnerEdit& record) {
        record.ChangeSpecialFuncs().specialBufSize = buffer;
        record.ChangeSpecialFuncs().specialWindow = credit;
    };
}

/// Every ratio of a run, by build and figure, so that a run of several rounds ends in medians: a ratio to a baseline
/// measured just before it, taken over rounds, says more on a shared disk than one round does.
class Tally {
public:
    void Build(std::string label) { build_ = std::move(label); }

    void Ratio(const std::string& what, double measured, double baseline, double goal) {
        ReportRatio(what, measured, baseline, goal);
        auto [figure, added] = figures_.try_emplace(what);
        if (added)
            order_.push_back(what);
        figure->second.goal = goal;
        Turns& turns = figure->second.byBuild[build_];
        turns.measured.push_back(measured);
        turns.baseline.push_back(baseline);
    }

    void Check(const std::string& what, bool met) {
        auto [check, added] = checks_.try_emplace(what);
        if (added)
            checkOrder_.push_back(what);
        auto& [passed, rounds] = check->second[build_];
        passed += met ? 1 : 0;
        ++rounds;
    }

    /// For each figure and build: the median of the rounds' ratios, its range, and the median seconds.
    void Summary() const {
        std::cout << "-- medians of the rounds\n";
        for (const std::string& what : order_) {
            const Figure& figure = figures_.at(what);
            std::cout << what << "\n";
            for (const auto& [build, turns] : figure.byBuild) {
                std::vector<double> ratios;
                for (std::size_t round = 0; round < turns.measured.size(); ++round)
                    ratios.push_back(turns.measured[round] / turns.baseline[round]);
                const double ratio = Median(ratios);
                std::cout << Format("  %-10s %7.2f x   goal %g x: %s (%zu rounds, %.2f to %.2f x; median %.4g s to "
                                    "%.4g s)",
                                    build, ratio, figure.goal, ratio <= figure.goal ? "met" : "MISSED", ratios.size(),
                                    std::ranges::min(ratios), std::ranges::max(ratios), Median(turns.measured),
                                    Median(turns.baseline))
                          << std::endl;
            }
        }
        for (const std::string& what : checkOrder_) {
            std::cout << what << "\n";
            for (const auto& [build, counts] : checks_.at(what))
                std::cout << Format("  %-10s met in %d of %d rounds", build, counts.first, counts.second) << std::endl;
        }
    }

private:
    struct Figure {
        double goal = 0;
        std::map<std::string, Turns> byBuild;
    };
    std::string build_ = "this";
    std::vector<std::string> order_;
    std::map<std::string, Figure> figures_;
    std::vector<std::string> checkOrder_;
    std::map<std::string, std::map<std::string, std::pair<int, int>>> checks_; ///< met, rounds
};

Tally& Figures() {
    static Tally tally;
    return tally;
}

double Shell(const std::string& command) {
    return Seconds([&] {
        if (test::Shell(command).exitCode != 0)
            throw Exception("failed: " + command);
    });
}

void LargeFile(const test::TempDir& scratch) {
    const char* setting = std::getenv("OFTP_BENCH_MB");
    const long megabytes = setting ? std::atol(setting) : 1024;
    const Path source = scratch / "BIG";
    test::ShellOutput(Format("head -c %dM /dev/urandom >%s", megabytes, test::ShellQuote(source.native())));
    const Path copy = scratch / "copy";
    const std::string address = "127.0.0.1";
    // Measured just before each session, so that both meet the disk as it is then.
    const auto copied = [&] {
        const double seconds =
            Shell(Format("socat -u -b 131072 TCP-LISTEN:47391,bind=%s,reuseaddr OPEN:%s,creat,trunc & "
                         "socat -u -b 131072 OPEN:%s TCP:%s:47391,retry=100,interval=0.01 && wait && sync %s",
                         address, test::ShellQuote(copy.native()), test::ShellQuote(source.native()), address,
                         test::ShellQuote(copy.native())));
        DeleteFile(copy);
        return seconds;
    };
    const auto drop = [&](const Path& folder) { std::filesystem::create_hard_link(source, folder / "BIG"); };
    const std::string what = Format("%d MiB", megabytes);
    double baseline = copied();
    if (const auto tuned = Exchange(Tuned(10000, 100), drop, "BIG", 1)) {
        Figures().Ratio(what + ", buffer 10000, credit 100, to socat copy + sync", tuned->toFiles, baseline, 1.1);
        ReportAmount("  memory of the sender", tuned->senderMB, "MB", 100);
        ReportAmount("  memory of the receiver", tuned->receiverMB, "MB", 100);
    } else {
        std::cout << what << " at buffer 10000, credit 100: did not arrive\n";
    }
    baseline = copied();
    if (const auto standard = Exchange({}, drop, "BIG", 1)) {
        Figures().Ratio(what + ", default settings, to socat copy + sync", standard->toFiles, baseline, 1.3);
        ReportAmount("  memory of the sender", standard->senderMB, "MB", 100);
        ReportAmount("  memory of the receiver", standard->receiverMB, "MB", 100);
    } else {
        std::cout << what << " at default settings: did not arrive\n";
    }
    // The smallest blocks that partners commonly set, where the cost of each block outweighs that of its bytes.
    baseline = copied();
    if (const auto small = Exchange(Tuned(1024, 15), drop, "BIG", 1)) {
        Figures().Ratio(what + ", buffer 1024, credit 15, to socat copy + sync", small->toFiles, baseline, 1.6);
    } else {
        std::cout << what << " at buffer 1024, credit 15: did not arrive\n";
    }
    DeleteFile(source);
}

void LargeFileOverTls(const test::TempDir& scratch) {
    const char* setting = std::getenv("OFTP_BENCH_MB");
    const long megabytes = setting ? std::atol(setting) : 1024;
    const Path source = scratch / "BIG";
    test::ShellOutput(Format("head -c %dM /dev/urandom >%s", megabytes, test::ShellQuote(source.native())));
    test::TestPki pki;
    const test::Identity authority = pki.Authority("Bench CA");
    const Certificates tls{authority, pki.Issue(authority, {.name = "qxa.example"}),
                           pki.Issue(authority, {.name = "qxb.example"})};
    const Path copy = scratch / "copy";
    const auto quoted = [](const Path& file) { return test::ShellQuote(file.native()); };
    const double baseline = Shell(Format(
        "socat -u -b 131072 OPENSSL-LISTEN:47392,bind=127.0.0.1,reuseaddr,cert=%s,key=%s,cafile=%s,verify=1 "
        "OPEN:%s,creat,trunc & "
        "socat -u -b 131072 OPEN:%s OPENSSL:127.0.0.1:47392,retry=100,interval=0.01,cert=%s,key=%s,cafile=%s,"
        "verify=1,commonname=qxb.example && wait && sync %s",
        quoted(tls.partner.certFile), quoted(tls.partner.keyFile), quoted(authority.certFile), quoted(copy),
        quoted(source), quoted(tls.own.certFile), quoted(tls.own.keyFile), quoted(authority.certFile), quoted(copy)));
    DeleteFile(copy);
    const auto drop = [&](const Path& folder) { std::filesystem::create_hard_link(source, folder / "BIG"); };
    if (const auto session = Exchange(Tuned(10000, 100), drop, "BIG", 1, &tls)) {
        Figures().Ratio(Format("%d MiB over TLS, buffer 10000, credit 100, to socat TLS copy + sync", megabytes),
                        session->toFiles, baseline, 1.1);
        ReportAmount("  memory of the sender", session->senderMB, "MB", 100);
        ReportAmount("  memory of the receiver", session->receiverMB, "MB", 100);
    } else {
        std::cout << megabytes << " MiB over TLS: did not arrive\n";
    }
    DeleteFile(source);
}

/// A sparse file, signed, compressed and encrypted by the sender's preparation, and checked and unpacked by the
/// receiver's post-processing: what matters is the memory either side needs for it. OFTP_SECURE_GB sets its size.
void SecuredLargeFile(const test::TempDir& scratch) {
    const char* setting = std::getenv("OFTP_SECURE_GB");
    const long gigabytes = setting ? std::atol(setting) : 5;
    const Path source = scratch / "HUGE";
    test::ShellOutput(Format("truncate -s %dG %s", gigabytes, test::ShellQuote(source.native())));
    test::TestPki pki;
    const test::Identity authority = pki.Authority("Bench CA");
    const Certificates certificates{authority, pki.Issue(authority, {.name = "QXA", .rsa = true}),
                                    pki.Issue(authority, {.name = "QXB", .rsa = true}), false};
    const Tune protect = [](TOFTPPartnerEdit& partner) {
        partner.SetFlagsField(PartnerFlag::CipherSuite, '4');
        for (const auto flag : {PartnerFlag::OutFileSecurity, PartnerFlag::OutFileOptions, PartnerFlag::InFileSecurity,
                                PartnerFlag::InFileOptions})
            partner.SetFlagsField(flag, '3');
    };
    const auto drop = [&](const Path& folder) { std::filesystem::create_hard_link(source, folder / "HUGE"); };
    if (const auto session = Exchange(protect, drop, "HUGE", 1, &certificates)) {
        std::cout << Format("%d GiB signed, compressed and encrypted, end to end: %.1f s\n", gigabytes,
                            session->endToEnd);
        ReportAmount("  memory of the sender", session->senderMB, "MB", 100);
        ReportAmount("  memory of the receiver", session->receiverMB, "MB", 100);
    } else {
        std::cout << gigabytes << " GiB signed, compressed and encrypted: did not arrive\n";
    }
    DeleteFile(source);
}

/// OFTP_SMALL_FILES sets their number (2000 unless set); OFTP_SMALL_SENDING_DATE=1 has the partner date files by their
/// sending.
void SmallFiles(const test::TempDir& scratch) {
    const char* setting = std::getenv("OFTP_SMALL_FILES");
    const int kFiles = setting ? std::atoi(setting) : 2000;
    const char* sendingDate = std::getenv("OFTP_SMALL_SENDING_DATE");
    const Tune tune = sendingDate && std::string_view(sendingDate) == "1"
                          ? Tune([](TOFTPPartnerEdit& record) { record.ChangeSpecialFuncs().useSendingDate = true; })
                          : Tune();
    const std::string content = test::ShellOutput("head -c 1536 /dev/urandom | base64 -w0").substr(0, 2048);
    // Nothing of a turn is removed before the run ends: on a file system without a journal, making a file passes over
    // every inode freed in the last minutes, so files removed before a turn would make it, and the baseline, slower
    // by what the turns before it happened to leave.
    static int turn = 0;
    const Path kept = scratch / Format("small-%d", ++turn);
    const Path written = kept / "durable";
    ForceDirectories(written);
    const double baseline = Seconds([&] {
        for (int i = 0; i < kFiles; ++i)
            WriteFileDurably(written / Format("F%04d", i), content);
    });
    const auto drop = [&](const Path& folder) {
        // Made aside and moved in at once, so that the rule finds them together.
        const Path aside = folder.parent_path() / "aside";
        ForceDirectories(aside);
        for (int i = 0; i < kFiles; ++i)
            test::Spit(aside / Format("F%04d", i), content);
        for (int i = 0; i < kFiles; ++i)
            std::filesystem::rename(aside / Format("F%04d", i), folder / Format("F%04d", i));
    };
    if (const auto session = Exchange(tune, drop, "F", kFiles, nullptr, kept)) {
        Figures().Ratio(Format("%d files of 2 KB with their receipts, to writing them durably", kFiles),
                        session->toReceipts, baseline, 2.5);
        std::cout << Format("  the last file in after %.3f s, its receipt back after %.3f s\n", session->toFiles,
                            session->toReceipts);
    } else
        std::cout << kFiles << " files of 2 KB: did not all arrive\n";
}

/// Callers from one address that a listener lets wait at once to log in. Partners that call at once from more come
/// through gateways of their own: a crowd behind one address would be turned away in part while the logins are slow,
/// and its jobs would come back only when the job list tries them again.
constexpr int kCallersPerAddress = 8;

/// The sending instances act as `count` partners, `kCallersPerAddress` each: each of their own IDs "O0013QXAnn" has a
/// partner record for the receiver, and a rule that sends what is dropped into "$DATA$\Drop\Pnn" under that ID. The
/// receiver knows each of them as the partner "QXAnn", at the address of its sender.
struct Crowd {
    std::vector<Path> drops;   ///< at the senders, one a partner
    std::vector<Path> inDirs;  ///< at the receiver, one a partner
    std::vector<Path> outDirs; ///< at the senders, one a partner
    std::vector<Path> backups; ///< at the senders, one a partner
};

const Instance& SenderOf(const std::deque<Instance>& senders, int partner) {
    return senders[static_cast<std::size_t>((partner - 1) / kCallersPerAddress)];
}

Crowd PrepareCrowd(const std::deque<Instance>& senders, const Instance& receiver, int count) {
    Crowd crowd;
    const auto copyInto = [](test::CoreServices& data, const Instance& qx5) {
        data.Restart();
        test::ShellOutput("cp -a . " + test::ShellQuote(qx5.Root().native()), data.Root());
        return
            [root = data.Root(), &qx5](const Path& path) { return qx5.Root() / std::filesystem::relative(path, root); };
    };
    for (int first = 1; first <= count; first += kCallersPerAddress) {
        const Instance& sender = SenderOf(senders, first);
        const int last = std::min(count, first + kCallersPerAddress - 1);
        test::CoreServices data;
        RegisterPartners(data.GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QXA", "");
        std::string rules;
        std::vector<TestPartner> added;
        for (int i = first; i <= last; ++i) {
            const int own = MandantManager().AddNewID(FormatAnsi("O0013QXA%02d", i));
            added.push_back(test::AddOFTPPartner(Format("QXB%02d", i), [&](TOFTPPartnerEdit& record) {
                record.SetSSID("O0013QXB");
                record.SetSFID("O0013QXB");
                record.SetAddress(receiver.Address());
                record.ChangeSpecialFuncs().ownSSIDIdx = own;
                record.ChangeSpecialFuncs().ownSFIDIdx = own;
            }));
            rules += Format(R"(<rule active="true"><source type="file"><directory>$DATA$\Drop\P%02d</directory>
                <filemask>*</filemask></source><target type="outbound"><partner>%s</partner></target></rule>)",
                            i, added.back().keyCode);
        }
        MandantManager().SaveListAsXML();
        data.PutFile("$PREF$\\autorules.xml", "<automation version=\"1.2\"><rules>" + rules + "</rules></automation>");
        const auto at = copyInto(data, sender);
        for (int i = first; i <= last; ++i) {
            crowd.drops.push_back(sender.Root() / Format("Drop/P%02d", i));
            std::filesystem::create_directories(crowd.drops.back());
            crowd.outDirs.push_back(at(added[i - first].outDir));
            crowd.backups.push_back(crowd.outDirs.back() / "backup");
        }
    }
    {
        test::CoreServices data;
        RegisterPartners(data.GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QXB", "");
        std::vector<TestPartner> added;
        for (int i = 1; i <= count; ++i)
            added.push_back(test::AddOFTPPartner(Format("QXA%02d", i), [&](TOFTPPartnerEdit& record) {
                record.SetAddress(SenderOf(senders, i).Address());
            }));
        const auto at = copyInto(data, receiver);
        for (const TestPartner& partner : added)
            crowd.inDirs.push_back(at(partner.inDir));
    }
    return crowd;
}

/// When each partner's reception began and ended, in seconds from the first beginning.
struct Receptions {
    std::vector<double> began;
    std::vector<double> arrived;
    double toReceipts = 0;
};

/// `count` partners, each with `files` files of `source`. The receiver is held (SIGSTOP) until every partner's call
/// waits in its accept queue, so that the calls meet it at once, whatever the sender's preparation takes.
std::optional<Receptions> CrowdExchange(int count, int files, const Path& source) {
    std::deque<Instance> senders((count + kCallersPerAddress - 1) / kCallersPerAddress);
    Instance receiver;
    const Crowd crowd = PrepareCrowd(senders, receiver, count);
    const auto output = [&] {
        std::string all = receiver.Output();
        for (const Instance& sender : senders)
            all += sender.Output();
        return all;
    };
    if (!receiver.Start() || !std::ranges::all_of(senders, [](Instance& sender) { return sender.Start(); })) {
        std::cerr << output();
        return std::nullopt;
    }
    kill(receiver.ProcessId(), SIGSTOP);
    for (int i = 0; i < count; ++i) {
        // Made aside and moved in at once, so that the rule makes one job of them.
        const Path aside = crowd.drops[i].parent_path() / Format("aside%02d", i + 1);
        ForceDirectories(aside);
        for (int file = 1; file <= files; ++file)
            std::filesystem::create_hard_link(source, aside / Format("P%02d%02d", i + 1, file));
        for (int file = 1; file <= files; ++file)
            std::filesystem::rename(aside / Format("P%02d%02d", i + 1, file),
                                    crowd.drops[i] / Format("P%02d%02d", i + 1, file));
    }
    // A rule's job waits 10 s for more files; then each partner's call waits in the receiver's accept queue.
    const auto limit = std::chrono::steady_clock::now() + 2min;
    const std::string queued = "ss -ltnH src " + receiver.Address() + ":3305 | awk '{print $2}'";
    while (std::atoi(test::ShellOutput(queued).c_str()) < count && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    kill(receiver.ProcessId(), SIGCONT);

    constexpr double kUnseen = -1;
    Receptions seen{std::vector<double>(count, kUnseen), std::vector<double>(count, kUnseen)};
    std::optional<std::chrono::steady_clock::time_point> start;
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - *start).count(); };
    for (int pending = count; pending > 0;) {
        if (std::chrono::steady_clock::now() > limit) {
            std::cerr << Format("%d of %d partners' files did not arrive\n", pending, count) << output();
            return std::nullopt;
        }
        for (int i = 0; i < count; ++i) {
            if (seen.arrived[i] != kUnseen)
                continue;
            const std::size_t whole = Entries(crowd.inDirs[i], "P");
            const bool begun = whole > 0 || Entries(crowd.inDirs[i], ".qx5-") > 0;
            if (begun && !start)
                start = std::chrono::steady_clock::now();
            if (begun && seen.began[i] == kUnseen)
                seen.began[i] = since();
            if (whole >= static_cast<std::size_t>(files)) {
                seen.arrived[i] = since();
                --pending;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    for (bool all = false; !all;) {
        if (std::chrono::steady_clock::now() > limit) {
            std::cerr << "Not every receipt arrived\n";
            return std::nullopt;
        }
        all = std::ranges::all_of(
            crowd.backups, [&](const Path& backup) { return Entries(backup, "P") >= static_cast<std::size_t>(files); });
        std::this_thread::sleep_for(1ms);
    }
    seen.toReceipts = since();
    for (Instance& sender : senders)
        sender.Stop();
    receiver.Stop();
    return seen;
}

/// Partners that call at once each get their own session: 32 partners with one file each, beside one partner that
/// sends the same 32 files in one session. OFTP_CROWD_MB sets the size of each file (4 unless set), OFTP_CROWD the
/// number of partners (32 unless set); OFTP_CROWD_TIMES lists when each reception began and ended.
void ManyPartners(const test::TempDir& scratch) {
    const char* size = std::getenv("OFTP_CROWD_MB");
    const long megabytes = size ? std::atol(size) : 4;
    const char* number = std::getenv("OFTP_CROWD");
    const int count = number ? std::atoi(number) : 32;
    const Path source = scratch / "CROWD";
    test::ShellOutput(Format("head -c %dM /dev/urandom >%s", megabytes, test::ShellQuote(source.native())));
    const auto alone = CrowdExchange(1, count, source);
    const auto crowd = alone ? CrowdExchange(count, 1, source) : std::nullopt;
    DeleteFile(source);
    if (!alone) {
        std::cout << "one partner with " << count << " files: not every file and receipt arrived\n";
        return;
    }
    if (!crowd) {
        std::cout << count << " partners at once: not every file and receipt arrived\n";
        return;
    }
    if (std::getenv("OFTP_CROWD_TIMES"))
        for (int i = 0; i < count; ++i)
            std::cout << Format("  P%02d began %.3f arrived %.3f\n", i + 1, crowd->began[i], crowd->arrived[i]);
    const double lastBegan = std::ranges::max(crowd->began);
    const double firstArrived = std::ranges::min(crowd->arrived);
    Figures().Ratio(
        Format("%d partners at once with a file of %d MiB each, to one partner sending them all", count, megabytes),
        crowd->toReceipts, alone->toReceipts, 1);
    std::cout << Format("  every file and receipt arrived; every reception had begun (%.2f s) before the first "
                        "ended (%.2f s): %s\n",
                        lastBegan, firstArrived, lastBegan < firstArrived ? "met" : "NOT MET");
    Figures().Check("every reception had begun before the first ended", lastBegan < firstArrived);
}

} // namespace
} // namespace qx5::bench

int main(int argc, char** argv) {
    using namespace qx5;
    const test::TempDir scratch;
    const std::string only = argc > 1 ? argv[1] : "";
    const char* before = std::getenv("OFTP_BENCH_BEFORE");
    // The second turn meets what the first left to the disk, so OFTP_BENCH_AFTER_FIRST=1 lets this build go first.
    const char* afterFirst = std::getenv("OFTP_BENCH_AFTER_FIRST");
    const auto inTurns = [&](void (*part)(const test::TempDir&)) {
        if (!before || !*before)
            return part(scratch);
        const auto runBefore = [&] {
            std::cout << "-- before: " << before << "\n";
            bench::Figures().Build("before");
            setenv("QX5_PROGRAM", before, 1);
            part(scratch);
            unsetenv("QX5_PROGRAM");
        };
        const auto runAfter = [&] {
            std::cout << "-- after\n";
            bench::Figures().Build("after");
            part(scratch);
        };
        if (afterFirst && std::string_view(afterFirst) == "1") {
            runAfter();
            runBefore();
        } else {
            runBefore();
            runAfter();
        }
    };
    // OFTP_BENCH_ROUNDS runs every part that many times, and ends with the medians.
    const char* setting = std::getenv("OFTP_BENCH_ROUNDS");
    const int rounds = std::max(1, setting ? std::atoi(setting) : 1);
    try {
        for (int round = 1; round <= rounds; ++round) {
            if (rounds > 1) {
                double load = 0;
                getloadavg(&load, 1);
                std::cout << Format("== round %d of %d (load %.1f)", round, rounds, load) << std::endl;
            }
            if (only.empty() || only == "large")
                inTurns(bench::LargeFile);
            if (only.empty() || only == "tls")
                inTurns(bench::LargeFileOverTls);
            if (only.empty() || only == "secure")
                inTurns(bench::SecuredLargeFile);
            if (only.empty() || only == "small")
                inTurns(bench::SmallFiles);
            if (only.empty() || only == "partners")
                inTurns(bench::ManyPartners);
        }
        if (rounds > 1)
            bench::Figures().Summary();
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
