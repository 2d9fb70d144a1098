/*
 * Kills a child process before its n-th counted file operation while it builds and extracts an
 * ENGDAT package, and checks what is left on the disk. The C library functions defined here take
 * the place of the real ones in this program, count the calls on watched folders and pass them on.
 * The parent hands the child the number n and a report path through the environment, and the child
 * writes its root folder into the report. The parent raises n from 1 until a child runs to its end
 * uncut.
 */
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_eval.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/register_engdat.h"
#include "foundation/numbers.h"
#include "foundation/xml_helpers.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "platform/files.h"
#include "platform/system/process.h"
#include "support/files.h"
#include "support/shell.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

#include <gmock/gmock.h>

// A crash at any step of building a package and of extracting one: a child process is cut dead before its n-th
// change of a name or sync in the folders that the package passes, for every n, and what it leaves is judged.

namespace {

/// Steps left before the cut, over all threads; none while the count is not armed.
std::atomic<long> stepsLeft{0};
/// The folders whose files count; set before the count is armed.
std::vector<std::string> watched;

// Turns the arguments of an "at" call into one path. With a descriptor open on /r/work, the name
// "a.stp" gives /r/work/a.stp, and a null name gives /r/work itself, which is how the sync calls
// use it. An absolute name stands alone, as the kernel then ignores the folder.
std::string PathOf(int folder, const char* name) {
    if (name && (name[0] == '/' || folder == AT_FDCWD))
        return name;
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
    const std::string resolved(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    return name ? resolved + "/" + name : resolved;
}

// fetch_sub returns the value before it subtracts, so of several threads exactly one sees 1 and
// cuts. Armed with 3, two counted calls pass and the third dies before it reaches the C library.
void Step(const std::string& path) {
    if (stepsLeft.load() == 0)
        return;
    const bool counts = std::ranges::any_of(watched, [&](const std::string& folder) {
        // The folder's name must end here: /r/work takes in /r/work/a and not /r/workshop.
        return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
    });
    // SIGKILL cannot be caught, so no destructor or handler tidies up after the cut.
    if (counts && stepsLeft.fetch_sub(1) == 1)
        ::kill(::getpid(), SIGKILL);
}

// RTLD_NEXT skips this program's own definition; a plain call of the name would come back to it
// without end.
template <class Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The calls that change names or bring data to the disk, counted on their way to the C library.
extern "C" {
int fsync(int fd) {
    static auto* real = Real<int(int)>("fsync");
    Step(PathOf(fd, nullptr));
    return real(fd);
}
int fdatasync(int fd) {
    static auto* real = Real<int(int)>("fdatasync");
    Step(PathOf(fd, nullptr));
    return real(fd);
}
// Counted by the new name: a move into a watched folder is a step, a move out to another place is
// not.
int rename(const char* from, const char* to) noexcept {
    static auto* real = Real<int(const char*, const char*)>("rename");
    Step(to);
    return real(from, to);
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
    static auto* real = Real<int(int, const char*, int, const char*, unsigned int)>("renameat2");
    Step(PathOf(toFolder, to));
    return real(fromFolder, from, toFolder, to, flags);
}
int unlink(const char* file) noexcept {
    static auto* real = Real<int(const char*)>("unlink");
    Step(file);
    return real(file);
}
int unlinkat(int folder, const char* file, int flags) noexcept {
    static auto* real = Real<int(int, const char*, int)>("unlinkat");
    Step(PathOf(folder, file));
    return real(folder, file, flags);
}
int remove(const char* file) noexcept {
    static auto* real = Real<int(const char*)>("remove");
    Step(file);
    return real(file);
}
}

namespace qx5::test {
namespace {

namespace fs = std::filesystem;

constexpr char kReport[] = "QX5_ENGDAT_CRASH_REPORT";
constexpr char kCutAt[] = "QX5_ENGDAT_CRASH_CUT_AT";

// Parent and child each build this map in their own process, so the contents must come out the
// same in both. They must also differ from one another, because a decompressed copy is recognised
// by its content.
const std::map<std::string, std::string>& Originals() {
    static const std::map<std::string, std::string> originals{
        {"axle.stp", "ISO-10303-21; axle"},
        {"wheel.igs", std::string(100000, 'w')},
        {"body.stp", Noise(20000, 7)},
    };
    return originals;
}

// The partner is made before the constructor's body runs, thus before the jobs and ENGDAT are
// registered.
class EngdatCrashSetup : public EdiProcessingTest {
protected:
    EngdatCrashSetup() {
        RegisterJobs(GetServices());
        RegisterEngdat(GetServices());
        if (!OdetteInit().InitModule("ENGDATMAN"))
            throw Exception("The ENGDAT store did not start");
    }
    ~EngdatCrashSetup() override { OdetteInit().FinalizeModule("ENGDATMAN"); }

    const TestPartner partner = AddOFTPPartner("Crash");
};

// Runs only as the child of the test below: builds a package of the originals, takes it over as a receiver and
// extracts it, until it is cut.
class EngdatCrashChild : public EngdatCrashSetup {};

TEST_F(EngdatCrashChild, BuildsAndExtractsUntilCut) {
    const char* report = std::getenv(kReport);
    if (!report)
        GTEST_SKIP() << "only as a child process";
    const Path work = Root() / "work";
    std::vector<std::string> names;
    for (const auto& [name, content] : Originals()) {
        Spit(work / name, content);
        names.push_back(name);
    }
    XmlDocument document = EngDatManager()->GetXMLData(partner.keyCode, true, TEngDatVersion::V3Type);
    GenerateDefaultEFCs(document, names, 2);
    ForceXPathAndSetValue("/partner/extinfo/senderssid", document.Node(), "O0013OWN");
    ForceXPathAndSetValue("/partner/extinfo/receiverssid", document.Node(), "O0013PARTNER");
    // The parent unpacks the data files with gzip when it judges them and so depends on this
    // setting.
    ForceXPathAndSetValue("/partner/engenhanced/usegzip", document.Node(), "true");
    // Written before the count is armed, so that even a cut at step 1 leaves the parent the folder
    // to judge.
    Spit(report, Root().native());

    const Path received = Root() / "received";
    const Path extracted = Root() / "extracted";
    for (const Path& folder : {work, partner.outDir, received, extracted})
        watched.push_back(folder.native());
    stepsLeft = StrToInt(std::getenv(kCutAt));
    std::optional<TRunOnceData> outcome;
    ASSERT_TRUE(
        CreateEngdat(std::move(document), work, {.onFinished = [&](const TRunOnceData& data) { outcome = data; }}));
    ASSERT_TRUE(RunUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(outcome->result, TFilterGraphResult::fgrOk);
    Path message;
    ASSERT_TRUE(RunUntil([&] {
        JobList().ProcessPending();
        for (const auto& entry : fs::directory_iterator(partner.outDir))
            if (entry.path().filename().native().ends_with("0001"))
                message = entry.path();
        return !message.empty();
    }));

    ForceDirectories(received);
    for (const auto& entry : fs::directory_iterator(partner.outDir))
        MoveFile(entry.path(), received / entry.path().filename());
    ForceDirectories(extracted);
    TEngdatEval eval(received / message.filename());
    for (int index = 0; index < eval.FileCount(); ++index)
        ASSERT_TRUE(eval.ExtractFile(index, extracted, true));
    eval.SyncExtracted();
    // Reached when n is larger than the number of steps. The rest of the count is dropped, or the
    // clean-up of the test could still be cut.
    stepsLeft = 0;
    for (const auto& [name, content] : Originals())
        EXPECT_EQ(Slurp(extracted / name), content);
}

class EngdatCrash : public EngdatCrashSetup {
protected:
    /// What a cut child left: every original is whole under its name or in a copy, and every file under a final
    /// name is whole.
    void ExpectNothingLostNorHalf(const Path& left) {
        std::set<std::string> kept;
        for (const auto& entry : fs::recursive_directory_iterator(left)) {
            const Path& file = entry.path();
            const std::string name = file.filename();
            // A cut may leave a half file under a temporary name; the promise of a whole file
            // holds for final names.
            if (!entry.is_regular_file() || IsHiddenTempName(file))
                continue;
            SCOPED_TRACE(file.native());
            if (const auto original = Originals().find(name); original != Originals().end()) {
                EXPECT_EQ(Slurp(file), original->second) << "a half file under its name";
                kept.insert(name);
            } else if (IsEngdatPackageName(name) && name.ends_with("0001")) {
                EXPECT_EQ(TEngdatEval(file).FileCount(), 3) << "a half message";
            } else if (IsEngdatPackageName(name)) {
                // A cut-off copy decompresses to something that equals none of the originals.
                const std::string data = ShellOutput("gzip -dc " + ShellQuote(file.native()));
                const auto copy = std::ranges::find(Originals(), data, [](const auto& pair) { return pair.second; });
                ASSERT_NE(copy, Originals().end()) << "a half copy";
                kept.insert(copy->first);
            }
        }
        for (const auto& [name, content] : Originals())
            EXPECT_TRUE(kept.contains(name)) << name << " is lost";
    }
};

TEST_F(EngdatCrash, ACutAtAnyStepLosesNoOriginalAndLeavesNoHalfFile) {
    const Path report = Root() / "child";
    int cuts = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "cut before step " << step);
        Process child({"/proc/self/exe", "--gtest_filter=EngdatCrashChild.*"},
                      {.environment = {std::string(kReport) + "=" + report.native(),
                                       std::string(kCutAt) + "=" + std::to_string(step)}});
        const std::optional<int> exit = child.Wait();
        if (exit == 0)
            break;
        // A killed child shows as 128 + 9 = 137. A child that fails an assertion of its own exits
        // with another code and ends the test here.
        ASSERT_EQ(exit, 128 + SIGKILL);
        ASSERT_TRUE(FileExists(report));
        const Path left = Slurp(report);
        ExpectNothingLostNorHalf(left);
        // The killed child could not remove its folder. The report goes too, so that the next
        // round cannot read an old one.
        fs::remove_all(left);
        DeleteFile(report);
        ++cuts;
        // A fatal assertion in ExpectNothingLostNorHalf returns just from that method, so the loop
        // has to ask.
        if (HasFatalFailure())
            return;
    }
    // Each file of the package is written, synced, named and moved on: many steps of each kind.
    EXPECT_GT(cuts, 20);
}

} // namespace
} // namespace qx5::test
