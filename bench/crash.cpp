// The program is killed (SIGKILL) at random moments while a partner sends it files, and started again each time:
// every file that it acknowledged must be in the incoming folder, whole, and once: a file whose EFPA the kill took is
// sent again, and acknowledged again without a second copy. The number of kills is CRASH_KILLS, 200 unless set.
//
// Then two instances send each other files of 1 KB to 50 MB at once, so that their calls cross, while one or the
// other, sender or receiver, is killed at random moments, CRASH_BOTH_KILLS times (CRASH_KILLS unless set). At the
// end every file must be delivered once and whole with its receipt booked (in "backup"), or held in a job with its
// reason for the operator; none may be neither. It needs some 2 GB of disk for 120 kills. When the stations do not
// settle or a file ends neither, the bench tells where each such file stands on both sides and keeps both data roots.

#include "bench/support/measure.h"
#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"
#include "e2e/support/oftp_peer.h"
#include "jobs/list/job_file.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/shell.h"
#include "support/wait.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace qx5 {
namespace {

/// One of the two stations: its own Odette ID "O0013<own>", its partner at `address`, and a rule that sends what is
/// dropped into "$DATA$\Drop" to it.
test::TestPartner Prepare(const test::Instance& qx5, const std::string& own, const std::string& partner,
                          const std::string& address) {
    test::CoreServices data;
    RegisterPartners(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi(own), "");
    const test::TestPartner added =
        test::AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) { record.SetAddress(address); });
    data.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                 added.keyCode));
    data.Restart();
    std::filesystem::create_directories(qx5.Root());
    test::ShellOutput("cp -a . " + test::ShellQuote(qx5.Root().native()), data.Root());
    return {added.keyCode, qx5.Root() / std::filesystem::relative(added.inDir, data.Root()),
            qx5.Root() / std::filesystem::relative(added.outDir, data.Root())};
}

/// A folder for the two stations' data that stays, for reading afterwards, unless the run was sound.
class KeptFolder {
public:
    KeptFolder() {
        std::string name = std::filesystem::temp_directory_path() / "qx5-crash-XXXXXX";
        if (!mkdtemp(name.data()))
            throw Exception("Cannot make " + name);
        path_ = name;
    }
    ~KeptFolder() {
        std::error_code ignored;
        if (!keep_)
            std::filesystem::remove_all(path_, ignored);
    }
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;

    const Path& Get() const { return path_; }
    Path operator/(const Path& name) const { return path_ / name; }
    void Keep() { keep_ = true; }

private:
    Path path_;
    bool keep_ = false;
};

/// A station of the two, with the files it has sent and their contents' seeds.
struct Station {
    Station(std::string p, const Path& root) : prefix(std::move(p)), qx5(root) {}
    std::string prefix;
    test::Instance qx5;
    test::TestPartner toOther;
    std::map<std::string, std::size_t> sent; ///< name and size
};

std::string ContentOf(const std::string& name, std::size_t size) {
    std::string content(size, '\0');
    std::uint64_t state = std::hash<std::string>{}(name);
    for (char& c : content) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        c = static_cast<char>('a' + (state >> 59));
    }
    return content;
}

/// Mostly small files, some of a few MB, a few of up to 50 MB.
std::size_t SizeOf(std::mt19937& random) {
    const int kind = std::uniform_int_distribution(0, 99)(random);
    if (kind < 80)
        return std::uniform_int_distribution<std::size_t>(1024, 100 * 1024)(random);
    if (kind < 97)
        return std::uniform_int_distribution<std::size_t>(100 * 1024, 5 << 20)(random);
    return std::uniform_int_distribution<std::size_t>(5 << 20, 50 << 20)(random);
}

void Drop(Station& station, int count, std::mt19937& random) {
    const Path aside = station.qx5.Root() / "aside";
    std::filesystem::create_directories(aside);
    std::filesystem::create_directories(station.qx5.Root() / "Drop");
    std::vector<std::string> batch;
    for (int i = 0; i < count; ++i) {
        const std::string name = Format("%s%04zu", station.prefix, station.sent.size());
        const std::size_t size = SizeOf(random);
        station.sent[name] = size;
        test::Spit(aside / name, ContentOf(name, size));
        batch.push_back(name);
    }
    for (const std::string& name : batch)
        std::filesystem::rename(aside / name, station.qx5.Root() / "Drop" / name);
}

struct Outcome {
    int sent = 0, arrived = 0, damaged = 0, twice = 0, booked = 0, held = 0, neither = 0;
    std::vector<std::string> neitherNames;
};

/// The files that the station holds in jobs with a reason, for the operator.
std::set<std::string> Held(const Station& station) {
    std::set<std::string> names;
    try {
        const Path jobs = station.qx5.Root() / "Jobs.dat";
        if (FileExists(jobs))
            for (const StoredJob& job : ReadJobFile(ReadFile(jobs)).jobs)
                for (const JobFileEntry& file : job.files)
                    if (!job.record.prepareError.empty())
                        names.insert(file.file.filename());
    } catch (const std::exception&) {
        // Being written: read again at the next look.
    }
    return names;
}

/// The jobs that name `file`, as "job <id> state <n> reason <reason>".
std::vector<std::string> JobsOf(const Station& station, const std::string& file) {
    std::vector<std::string> found;
    try {
        const Path jobs = station.qx5.Root() / "Jobs.dat";
        if (FileExists(jobs))
            for (const StoredJob& job : ReadJobFile(ReadFile(jobs)).jobs)
                for (const JobFileEntry& entry : job.files)
                    if (entry.file.filename() == file)
                        found.push_back(Format("job %u state %d reason \"%s\" file %s", job.record.jobID,
                                               static_cast<int>(job.record.state), job.record.prepareError,
                                               entry.file.string()));
    } catch (const std::exception& error) {
        found.push_back(std::string("job file unreadable: ") + error.what());
    }
    return found;
}

/// The files on the way out of the station that keep it from settling: in "Drop", "sent", "Prepare", or in the
/// outgoing folder without a held job.
std::set<std::string> Unsettled(const Station& station) {
    const Path out = station.toOther.outDir;
    std::set<std::string> names;
    for (const Path& folder : {station.qx5.Root() / "Drop", out / "sent", out / "Prepare"})
        for (const std::string& name : DirContent(folder))
            names.insert(name);
    const std::set<std::string> held = Held(station);
    for (const std::string& name : DirContent(out))
        if (!held.contains(name))
            names.insert(name);
    return names;
}

/// Where the file `name` of `from` stands on both sides: the sender's folders and jobs, and the receiver's incoming
/// folder and every other file of its data that names it (owed receipts, received files, the logs).
void TellWhere(const Station& from, const Station& to, const std::string& name) {
    const Path out = from.toOther.outDir;
    std::cout << name << ":\n  sender:";
    for (const auto& [place, folder] :
         {std::pair{"Drop", from.qx5.Root() / "Drop"}, std::pair{"out", out}, std::pair{"sent", out / "sent"},
          std::pair{"Prepare", out / "Prepare"}, std::pair{"backup", out / "backup"}})
        if (FileExists(folder / name))
            std::cout << " " << place;
    std::cout << "\n";
    for (const std::string& job : JobsOf(from, name))
        std::cout << "    " << job << "\n";
    std::cout << "  receiver:" << (FileExists(to.toOther.inDir / name) ? " in folder" : " not in folder") << "\n";
    for (const Station* station : {&from, &to}) {
        std::cout << "  lines of " << station->prefix << " that name it:\n";
        // The contents are lower-case letters only, so that a name found in a file is the file's name.
        std::cout << test::ShellOutput("grep -rnaF --exclude-dir=Drop --exclude-dir=aside " + test::ShellQuote(name) +
                                           " . | grep -v '^Binary' | cut -c1-400 | head -60 || true",
                                       station->qx5.Root());
    }
}

/// Whether the station has no file on its way: each is in "backup" or held.
bool Settled(const Station& station) {
    const Path out = station.toOther.outDir;
    if (!DirContent(station.qx5.Root() / "Drop").empty() || !DirContent(out / "sent").empty() ||
        !DirContent(out / "Prepare").empty())
        return false;
    const std::set<std::string> held = Held(station);
    return std::ranges::all_of(DirContent(out), [&](const std::string& name) { return held.contains(name); });
}

/// What became of the files that `from` sent, which arrive in `inbox`, with both stopped.
Outcome Judge(const Station& from, const Path& inbox) {
    Outcome outcome;
    const std::set<std::string> held = Held(from);
    const std::vector<std::string> arrivedNames = DirContent(inbox);
    const std::vector<std::string> backedUp = DirContent(from.toOther.outDir / "backup");
    for (const auto& [name, size] : from.sent) {
        ++outcome.sent;
        const bool arrived = std::ranges::binary_search(arrivedNames, name);
        if (arrived) {
            ++outcome.arrived;
            outcome.damaged += test::Slurp(inbox / name) == ContentOf(name, size) ? 0 : 1;
        }
        if (std::ranges::binary_search(backedUp, name))
            ++outcome.booked;
        else if (held.contains(name))
            ++outcome.held;
        else {
            ++outcome.neither;
            outcome.neitherNames.push_back(name);
        }
    }
    for (const std::string& name : arrivedNames)
        outcome.twice += name.starts_with(from.prefix) && !from.sent.contains(name) ? 1 : 0;
    return outcome;
}

/// Both stations send while one of them is killed again and again; gives false when a file ends neither delivered
/// with its receipt nor held.
bool KillBoth(int kills, std::mt19937& random) {
    KeptFolder scratch;
    Station a("A", scratch / "A"), b("B", scratch / "B");
    a.toOther = Prepare(a.qx5, "QXA", "QXB", b.qx5.Address());
    b.toOther = Prepare(b.qx5, "QXB", "QXA", a.qx5.Address());
    if (!a.qx5.Start() || !b.qx5.Start()) {
        std::cerr << a.qx5.Output() << b.qx5.Output();
        return false;
    }
    int senderKills = 0, receiverKills = 0;
    for (int kill = 0; kill < kills; ++kill) {
        Drop(a, std::uniform_int_distribution(1, 4)(random), random);
        Drop(b, std::uniform_int_distribution(1, 4)(random), random);
        // A random moment: a bench may wait for a time, a test may not.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(200, 4000)(random)));
        Station& victim = std::uniform_int_distribution(0, 1)(random) ? a : b;
        // Both send and receive: a kill counts for the sender when the killed one had files on their way out.
        const bool sending = !DirContent(victim.qx5.Root() / "Drop").empty() ||
                             !DirContent(victim.toOther.outDir).empty() ||
                             !DirContent(victim.toOther.outDir / "Prepare").empty();
        (sending ? senderKills : receiverKills) += 1;
        victim.qx5.Kill();
        if (!victim.qx5.Start()) {
            std::cerr << victim.qx5.Output() << "The stations' data are kept in " << scratch.Get().string() << "\n";
            scratch.Keep();
            return false;
        }
    }
    // One more file each way makes both call for what the kills left; a job that failed tries again after 180 s.
    Drop(a, 1, random);
    Drop(b, 1, random);
    const auto settled = [&] { return Settled(a) && Settled(b); };
    const bool didSettle = test::WaitUntil(settled, std::chrono::seconds(480));
    if (!didSettle)
        std::cout << "Not settled after 8 minutes.\n";
    a.qx5.Stop();
    b.qx5.Stop();
    bool sound = didSettle;
    std::cout << "from  sent  arrived  damaged  twice  receipt booked  held with reason  neither\n";
    // The files of each arrive in the other's folder for its partner.
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        const Outcome o = Judge(*from, to->toOther.inDir);
        std::cout << Format("%-4s  %4d  %7d  %7d  %5d  %14d  %16d  %7d\n", from->prefix, o.sent, o.arrived, o.damaged,
                            o.twice, o.booked, o.held, o.neither);
        sound = sound && o.damaged == 0 && o.twice == 0 && o.neither == 0;
        if (!o.neither && didSettle)
            continue;
        std::set<std::string> strays = Unsettled(*from);
        for (const std::string& name : o.neitherNames)
            strays.insert(name);
        for (const std::string& name : strays)
            TellWhere(*from, *to, name);
        bench::ReportAmount(Format("files from %s damaged", from->prefix), o.damaged, "", 0);
        bench::ReportAmount(Format("files from %s received twice", from->prefix), o.twice, "", 0);
        bench::ReportAmount(Format("files from %s neither delivered with receipt nor held", from->prefix), o.neither,
                            "", 0);
    }
    std::cout << Format("%d kills: %d of a station with files on their way out, %d of one without\n", kills,
                        senderKills, receiverKills);
    if (!sound) {
        scratch.Keep();
        std::cout << "The stations' data are kept in " << scratch.Get().string() << "\n";
    }
    return sound;
}

/// A partner sends the program files while it is killed again and again.
bool KillReceiver(int kills, std::mt19937& random) {
    test::CoreServices data;
    RegisterPartners(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5CRASH", "");
    const test::TestPartner partner = test::AddOFTPPartner("Peer");
    data.Restart();

    test::Instance qx5(data.Root());
    if (!qx5.Start()) {
        std::cerr << qx5.Output();
        return false;
    }
    const test::TempDir scratch;
    std::vector<Path> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(test::Spit(scratch / Format("FILE%02d", i),
                                   test::ShellOutput(Format("head -c %d /dev/urandom | base64", 5000 + 3000 * i))));
    const test::Peer peer(scratch / "peer", "O0013QX5CRASH");
    const double seconds = bench::Seconds([&] {
        const auto acknowledged = test::SendThroughKills(qx5, peer, files, partner.inDir, kills, random);
        if (acknowledged.size() != files.size())
            throw Exception("not every file was acknowledged");
    });
    int damaged = 0;
    for (const Path& file : files)
        damaged += test::Slurp(partner.inDir / file.filename()) == test::Slurp(file) ? 0 : 1;
    bench::ReportAmount(Format("files damaged after %d kills", kills), damaged, "", 0);
    const auto twice = static_cast<double>(DirContent(partner.inDir).size() - files.size());
    bench::ReportAmount(Format("files received twice after %d kills", kills), twice, "", 0);
    bench::ReportAmount("seconds for the run", seconds, "s", kills * 3.0);
    return qx5.Stop() == 0 && damaged == 0 && twice == 0;
}

} // namespace
} // namespace qx5

int main() {
    using namespace qx5;
    const char* setting = std::getenv("CRASH_KILLS");
    const int kills = setting ? std::atoi(setting) : 200;
    const char* both = std::getenv("CRASH_BOTH_KILLS");
    const int bothKills = both ? std::atoi(both) : kills;
    std::mt19937 random(std::random_device{}());
    try {
        const bool received = kills <= 0 || KillReceiver(kills, random);
        const bool exchanged = bothKills <= 0 || KillBoth(bothKills, random);
        return received && exchanged ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
