/*
 * Covers the way from a package name to a booked job: first the pure naming functions, then the
 * reservation of numbers under parallel load, then whole builds. For a build, Document() prepares
 * the partner's XML, CreateEngdat starts the run on the work folder, and Build() drives the event
 * loop until the finish callback has come. Jobs arrive separately through the job list's handler,
 * which collects them in inserted. Refused input is expected to throw from CreateEngdat itself,
 * before the loop has run.
 */
#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_eval_version.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/engdat_send.h"
#include "engdat/register_engdat.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/shell.h"

#include <filesystem>
#include <thread>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Day 24 of 2025 at 09:15:30, which the stamps below show as 250124091530 or, in version 3, as
// 5024091530.
const DateTime kJanuary24 = DateTime::From({2025, 1, 24, 9, 15, 30});

TEST(EngdatNames, StampsPrefixesAndNames) {
    struct Case {
        EngdatStampParts parts;
        std::size_t files;
        std::string stamp;
        std::string message;
        std::string lastFile;
    };
    // Versions 1 and 2 have a 17 character stamp: date, time and the user part padded to five, so
    // \"12\" gives 250124 091530 00012. Version 3 has 15: last digit of the year, day of the year,
    // time and the last five characters of the part, so \"ABCDEFG\" gives 5 024 091530 CDEFG. With
    // a counter the stamp is the prefix and zero-padded digits up to the same length, and the user
    // part is not used.
    const std::vector<Case> cases{
        {{TEngDatVersion::V1Type, kJanuary24, {}, "", "12"},
         2,
         "25012409153000012",
         "ENG25012409153000012003001",
         "ENG25012409153000012003003"},
        {{TEngDatVersion::V1Type, kJanuary24, {}, "", "7"},
         1,
         "25012409153000007",
         "ENG25012409153000007002001",
         "ENG25012409153000007002002"},
        {{TEngDatVersion::V3Type, kJanuary24, {}, "", "ABCDEFG"},
         1,
         "5024091530CDEFG",
         "ENG5024091530CDEFG00020001",
         "ENG5024091530CDEFG00020002"},
        {{TEngDatVersion::V2Type, kJanuary24, 41, "GAL", "ignored"},
         1,
         "GAL00000000000041",
         "ENGGAL00000000000041002001",
         "ENGGAL00000000000041002002"},
        {{TEngDatVersion::V3Type, kJanuary24, 7, "G", ""},
         998,
         "G00000000000007",
         "ENGG0000000000000709990001",
         "ENGG000000000000070999"
         "0999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const std::string stamp = EngdatStamp(c.parts);
        EXPECT_EQ(stamp, c.stamp);
        // The total in the prefix counts the message as well: two files give 003.
        const std::string prefix = EngdatPrefix(c.parts.version, stamp, c.files);
        EXPECT_EQ(EngdatFileName(c.parts.version, prefix, 1), c.message);
        // Number 1 is the message, so the last file has the number files + 1, equal to the total.
        EXPECT_EQ(EngdatFileName(c.parts.version, prefix, static_cast<int>(c.files) + 1), c.lastFile);
        EXPECT_TRUE(IsEngdatPackageName(c.message));
    }
}

TEST(EngdatNames, WhatCannotBeNamedInTwentySixCharactersIsRefused) {
    // The total has three digits here, so 998 files and the message just fit as 999, while 999
    // files would need 1000.
    EXPECT_NO_THROW(EngdatPrefix(TEngDatVersion::V1Type, "25012409153000007", 998));
    EXPECT_THROW(EngdatPrefix(TEngDatVersion::V1Type, "25012409153000007", 999), EConvertError);
    // Version 3 spends two characters less on the stamp and has four digits for the total: 9998
    // files and the message make 9999.
    EXPECT_NO_THROW(EngdatPrefix(TEngDatVersion::V3Type, "5024091530CDEFG", 9998));
    EXPECT_THROW(EngdatPrefix(TEngDatVersion::V3Type, "5024091530CDEFG", 9999), EConvertError);
    // A prefix of 15 characters leaves two of the stamp's 17 places, too few for the counter 123.
    EXPECT_THROW(EngdatStamp({TEngDatVersion::V1Type, kJanuary24, 123, "PREFIXOF15CHARS", ""}), EConvertError);
    EXPECT_THROW(EngdatStamp({TEngDatVersion::VUnknown, kJanuary24, {}, "", "1"}), EConvertError);
}

class EngdatGalia : public CoreTest {
protected:
    Path StoreFile() const { return DirMan().Decode("$DATA$\\Engdat\\EngdatDB.xml"); }
};

TEST_F(EngdatGalia, ParallelBuildsGetDistinctNumbersThatAreOnDiskAtOnce) {
    std::set<std::uint64_t> taken;
    {
        // Still open when the file is read below, so the 200 found there cannot come from a save
        // in its destructor.
        TEngdatManager store(StoreFile());
        std::mutex mutex;
        std::vector<std::jthread> builders;
        for (int thread = 0; thread < 8; ++thread)
            builders.emplace_back([&] {
                for (int build = 0; build < 25; ++build) {
                    // Taken outside the lock: the mutex guards the test's own set, and the store
                    // has to cope with eight callers by itself.
                    const std::uint64_t number = store.ReserveGaliaCounter("P1");
                    const std::lock_guard lock(mutex);
                    EXPECT_TRUE(taken.insert(number).second) << number;
                }
            });
        // Joins all threads, so the 200 reservations are complete before the file and the set are
        // looked at.
        builders.clear();
        // A second program on the same file, as after a crash of the first that never saved on its way out.
        EXPECT_EQ(TEngdatManager(StoreFile()).XMLRead("/partnerdb/partner[@key='P1']/engenhanced/galiacounter"), "200");
    }
    // 200 distinct numbers with 0 as the lowest and 199 as the highest leave no gap. The stored
    // counter of 200 is thus the next free number.
    EXPECT_EQ(*taken.begin(), 0u);
    EXPECT_EQ(*taken.rbegin(), 199u);
}

/// The EDI definitions, the filter engine, an OFTP partner, the job list and the ENGDAT store.
class EngdatBuild : public EdiProcessingTest {
protected:
    // The members are initialised first, so the partner already exists when the own ID is set. The
    // services have to be registered before the module can be started.
    EngdatBuild() {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        RegisterJobs(GetServices());
        RegisterEngdat(GetServices());
        // ASSERT macros cannot be used in a constructor, hence the exception. The destructor does
        // not run after it, so a module that never started is not finalised.
        if (!OdetteInit().InitModule("ENGDATMAN"))
            throw Exception("The ENGDAT store did not start");
        // The handler uses this, so it must not outlive the fixture; the subscription held in
        // watch ends with it.
        watch = JobList().AddActionHandler(false, [this](auto action, const TOdetJob& job, bool) {
            if (action == TJobListAction::jlaJobInserted)
                inserted.push_back(job.GetJobInfo());
        });
    }
    // Runs before the members are destroyed, so the store stops while the job handler and its list
    // are still there.
    ~EngdatBuild() override { OdetteInit().FinalizeModule("ENGDATMAN"); }

    /// A job's document for the partner, with a description for each file of the work folder.
    XmlDocument Document(TEngDatVersion version, const std::vector<std::string>& files, bool gzip,
                         std::string_view key = {}) {
        // An empty key stands for the fixture's own partner; tests pass another one to get a
        // separate or an unknown partner.
        XmlDocument document =
            EngDatManager()->GetXMLData(key.empty() ? std::string_view(partner.keyCode) : key, true, version);
        GenerateDefaultEFCs(document, files, 2);
        // What every caller puts into the envelope before it builds.
        ForceXPathAndSetValue("/partner/extinfo/senderssid", document.Node(), "O0013OWN");
        ForceXPathAndSetValue("/partner/extinfo/receiverssid", document.Node(), "O0013ACME");
        ForceXPathAndSetValue("/partner/extinfo/receiversfid", document.Node(), "O0013ACME");
        // Just the text \"true\" turns compression on here: with \"1\" the builds below must
        // deliver plain files.
        ForceXPathAndSetValue("/partner/engenhanced/usegzip", document.Node(), gzip ? "true" : "1");
        ForceXPathAndSetValue("/partner/engenhanced/userfilepart", document.Node(), "42");
        return document;
    }

    /// Runs a build to its end, and books the job.
    TRunOnceData Build(XmlDocument document) {
        // The callback writes to this local by reference, so the run has to be over before the
        // function returns.
        std::optional<TRunOnceData> outcome;
        EXPECT_TRUE(
            CreateEngdat(std::move(document), work, {.onFinished = [&](const TRunOnceData& data) { outcome = data; }}));
        EXPECT_TRUE(RunUntil([&] { return outcome.has_value(); }));
        JobList().ProcessPending();
        // A failed run brings no job, so waiting makes sense after success alone.
        if (outcome && outcome->result == TFilterGraphResult::fgrOk) {
            // The deadline also makes the condition true, so a missing job does not fail here but
            // in the caller's check of inserted. The list is not cleared either: a test that needs
            // the job of a later build must empty it first, or the wait ends at once on the old
            // entry.
            const auto deadline = SteadyNow() + std::chrono::seconds(2);
            EXPECT_TRUE(RunUntil([&] {
                JobList().ProcessPending();
                return !inserted.empty() || SteadyNow() > deadline;
            }));
        }
        // A run that never reported back counts as an error, so callers need no case of their own
        // for it.
        return outcome.value_or(TRunOnceData{TFilterGraphResult::fgrError});
    }

    std::map<std::string, std::string> WorkFolder() const {
        // A map from name to content, sorted by name, so two snapshots compare with == whatever
        // order the directory is listed in.
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(work))
            files[entry.path().filename()] = Slurp(entry.path());
        return files;
    }

    const TestPartner partner = AddOFTPPartner("Acme");
    const Path work = Root() / "work";
    std::vector<TJobInfo> inserted;
    // Declared after inserted and therefore destroyed before it, so the handler is never left with
    // a dead list.
    std::optional<Subscription> watch;
};

TEST_F(EngdatBuild, EachVersionBecomesOneJobOfTheMessageAndItsFiles) {
    for (const TEngDatVersion version : {TEngDatVersion::V1Type, TEngDatVersion::V2Type, TEngDatVersion::V3Type})
        for (const bool gzip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << VersionStr(version) << (gzip ? " gzip" : ""));
            // A partner of its own, for a job of the same partner would take the next package's files in.
            const TestPartner partner = AddOFTPPartner(Format("V%s%s", VersionStr(version), gzip ? "gz" : ""));
            // Drops the job of the round before; otherwise Build() would not wait for the new one
            // and the count would be wrong.
            inserted.clear();
            Spit(work / "axle.stp", "ISO-10303-21; axle");
            Spit(work / "wheel.igs", std::string(100000, 'w'));
            const TRunOnceData result = Build(Document(version, {"axle.stp", "wheel.igs"}, gzip, partner.keyCode));
            ASSERT_EQ(result.result, TFilterGraphResult::fgrOk) << result.lastError.msgText;
            ASSERT_THAT(inserted, SizeIs(1));
            const std::vector<Path>& files = inserted[0].files;
            ASSERT_THAT(files, SizeIs(3));
            const bool v3 = version == TEngDatVersion::V3Type;
            // Cuts off the file number: ENG, stamp and total take 3 + 15 + 4 = 22 characters in
            // version 3 and 3 + 17 + 3 = 23 in the others.
            const std::string prefix = files[0].filename().native().substr(0, v3 ? 22 : 23);
            // Two files and the message make a total of 3.
            EXPECT_TRUE(prefix.ends_with(v3 ? "0003" : "003")) << prefix;
            // The order matters too: the message comes first, then the files as the document
            // describes them.
            EXPECT_THAT(files, ElementsAre(partner.outDir / EngdatFileName(version, prefix, 1),
                                           partner.outDir / EngdatFileName(version, prefix, 2),
                                           partner.outDir / EngdatFileName(version, prefix, 3)));
            for (const Path& file : files)
                EXPECT_TRUE(IsEngdatPackageName(file.filename().native())) << file;
            const std::string message = Slurp(files[0]);
            // The receiving side tells the version from the message alone.
            MemoryStream received{Bytes(message)};
            // The enumeration that GetVersion returns counts one lower than TEngDatVersion, hence
            // the - 1.
            EXPECT_EQ(static_cast<int>(GetVersion(received)), static_cast<int>(version) - 1);
            if (version == TEngDatVersion::V3Type)
                EXPECT_THAT(message, HasSubstr("axle.stp"));
            else
                EXPECT_THAT(message, HasSubstr("ENGDAT:00" + std::string(VersionStr(version))));
            if (gzip) {
                // Each description says so, though the job's own said nothing of compression.
                const std::string lower = LowerCase(message);
                // Counts the word without regard to case. Exactly two hits are wanted, one for
                // each file, so it must not turn up anywhere else in the message.
                std::size_t described = 0;
                for (auto at = lower.find("gzip"); at != std::string::npos; at = lower.find("gzip", at + 1))
                    ++described;
                EXPECT_EQ(described, 2u) << message;
                // The gzip program unpacks the files, so the result does not depend on the code
                // that packed them.
                EXPECT_EQ(ShellOutput("gzip -dc " + ShellQuote(files[1].native())), "ISO-10303-21; axle");
                EXPECT_EQ(ShellOutput("gzip -dc " + ShellQuote(files[2].native())), std::string(100000, 'w'));
            } else {
                EXPECT_EQ(Slurp(files[1]), "ISO-10303-21; axle");
            }
            // A successful build uses up its sources and leaves nothing of its own in the work
            // folder.
            EXPECT_TRUE(WorkFolder().empty());
        }
}

TEST_F(EngdatBuild, AFailedRunLeavesTheWorkFolderAsItWas) {
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip);
        Spit(work / "axle.stp", "axle");
        Spit(work / "wheel.igs", std::string(50000, 'w'));
        // Taken before the build and compared by name and content, so a changed source counts as
        // much as a leftover file.
        const auto before = WorkFolder();
        // The partner is unknown to the OFTP table, so no job can take the files.
        XmlDocument document = Document(TEngDatVersion::V2Type, {"axle.stp", "wheel.igs"}, gzip, "NOSUCH");
        const TRunOnceData result = Build(std::move(document));
        // The build is accepted and fails while it runs, so the error arrives through the callback
        // and not as an exception.
        EXPECT_EQ(result.result, TFilterGraphResult::fgrError);
        EXPECT_EQ(WorkFolder(), before);
        EXPECT_TRUE(inserted.empty());
    }
}

TEST_F(EngdatBuild, FilesOutsideTheWorkFolderAreRefusedBeforeAnythingIsQueued) {
    Spit(Root() / "secret", "secret");
    Spit(work / "axle.stp", "axle");
    // The link's own path lies inside the work folder, so a check of the path text alone would let
    // it pass; its target lies outside.
    std::filesystem::create_symlink(Root() / "secret", work / "link");
    std::filesystem::create_directory(work / "folder");
    for (const std::string name : {"../secret", "/etc/passwd", "link", "folder", "missing", "", ".."}) {
        SCOPED_TRACE(name);
        // Each bad name follows a good one, so a valid first file must not get the build started.
        // An absolute name counts as outside too, because joining it to the folder would replace
        // the folder.
        EXPECT_THROW(CreateEngdat(Document(TEngDatVersion::V1Type, {"axle.stp", name}, false), work), EConvertError);
    }
    XmlDocument none = Document(TEngDatVersion::V1Type, {}, false);
    EXPECT_THROW(CreateEngdat(std::move(none), work), EConvertError);
    // Name parts go into file names and the filter graph's text.
    for (const std::string field : {"userfilepart", "galiaprefix"})
        for (const std::string part : {"../x", "a{b", "b}", "G\"1", "a\tb"}) {
            SCOPED_TRACE(field + " " + part);
            // Either field is checked whether or not it is used: this document does not turn
            // usegalia on, yet a bad galiaprefix is refused.
            XmlDocument badPart = Document(TEngDatVersion::V1Type, {"axle.stp"}, false);
            ForceXPathAndSetValue("/partner/engenhanced/" + field, badPart.Node(), part);
            EXPECT_THROW(CreateEngdat(std::move(badPart), work), EConvertError);
        }
    XmlDocument badVersion = Document(TEngDatVersion::V1Type, {"axle.stp"}, false);
    // Changes the number on the existing element, so the document is well formed and complete but
    // for a version that is not known.
    badVersion.SelectNode("/partner/engdat").SetAttribute("version", "4");
    EXPECT_THROW(CreateEngdat(std::move(badVersion), work), EConvertError);
    EXPECT_EQ(Slurp(Root() / "secret"), "secret");
    // The file, the link and the folder made above are all still there after the refusals.
    EXPECT_THAT(WorkFolder(), SizeIs(3));
}

TEST_F(EngdatBuild, APackageWhoseEnvelopeWouldNameNobodyIsRefusedWithTheMissingIdentification) {
    Spit(work / "axle.stp", "axle");
    struct Case {
        TEngDatVersion version;
        // Paths below /partner and the values that replace what Document() has filled in.
        std::vector<std::pair<std::string, std::string>> fields;
        std::string says;
    };
    // A single blank counts as empty, as the cases with \" \" show. The type fields choose which
    // identification is needed: user takes the partner's own text, sfid the SFID, and without a
    // choice the SSID is required.
    const std::vector<Case> cases{
        {TEngDatVersion::V2Type, {{"extinfo/senderssid", ""}}, "the own station has no Odette ID"},
        {TEngDatVersion::V3Type, {{"extinfo/senderssid", " "}}, "the own station has no Odette ID"},
        {TEngDatVersion::V1Type,
         {{"engenhanced/unhsendertype", "user"}, {"engenhanced/unhsender", ""}},
         "name a sender identification of their own, and it is empty"},
        {TEngDatVersion::V2Type, {{"extinfo/receiverssid", ""}}, "has no SSID"},
        {TEngDatVersion::V1Type,
         {{"engenhanced/unhreceivertype", "sfid"}, {"extinfo/receiversfid", ""}},
         "has no SFID, which its ENGDAT settings name as the receiver"},
        {TEngDatVersion::V2Type,
         {{"engenhanced/unhreceivertype", "user"}, {"engenhanced/unhreceiver", " "}},
         "name a receiver identification of their own, and it is empty"},
        // Version 3 always names the stations.
        {TEngDatVersion::V3Type,
         {{"engenhanced/unhreceivertype", "user"}, {"extinfo/receiverssid", ""}},
         "has no SSID"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.says);
        // Starts from a document with all identifications, so the one that the case empties is the
        // only cause of the refusal.
        XmlDocument document = Document(test.version, {"axle.stp"}, false);
        for (const auto& [path, value] : test.fields)
            ForceXPathAndSetValue("/partner/" + path, document.Node(), value);
        // The text of the error is checked, not just its type. An exception of another type is not
        // caught here and fails the test.
        try {
            CreateEngdat(std::move(document), work);
            ADD_FAILURE() << "built";
        } catch (const EConvertError& error) {
            EXPECT_THAT(error.what(), HasSubstr(test.says));
        }
    }
    // A partner's own choice counts where it is given.
    XmlDocument chosen = Document(TEngDatVersion::V2Type, {"axle.stp"}, false);
    // The station's ID is empty again, as in the first case, but now the partner's own sender
    // takes its place and the build goes through.
    ForceXPathAndSetValue("/partner/extinfo/senderssid", chosen.Node(), "");
    ForceXPathAndSetValue("/partner/engenhanced/unhsendertype", chosen.Node(), "user");
    ForceXPathAndSetValue("/partner/engenhanced/unhsender", chosen.Node(), "O0013PLANT7");
    EXPECT_EQ(Build(std::move(chosen)).result, TFilterGraphResult::fgrOk);
    EXPECT_THAT(inserted, SizeIs(1));
}

TEST_F(EngdatBuild, GaliaNumbersAndStampsAreNeverShared) {
    std::vector<std::string> names;
    // All four documents carry the same user part, 42, so the two without a counter get different
    // names only if the rest of their stamps differs.
    for (const bool galia : {false, false, true, true}) {
        Spit(work / "axle.stp", "axle");
        XmlDocument document = Document(TEngDatVersion::V1Type, {"axle.stp"}, false);
        if (galia) {
            ForceXPathAndSetValue("/partner/engenhanced/usegalia", document.Node(), "true");
            ForceXPathAndSetValue("/partner/engenhanced/galiaprefix", document.Node(), "GAL");
        }
        // Names are gathered after each build, since a later one can add to the same folder; those
        // already seen are skipped.
        ASSERT_EQ(Build(std::move(document)).result, TFilterGraphResult::fgrOk);
        // The job list joins the packages of one partner into one job; the messages tell them apart.
        for (const auto& entry : std::filesystem::directory_iterator(partner.outDir))
            if (const std::string name = entry.path().filename();
                name.ends_with("001") && std::ranges::find(names, name) == names.end())
                names.push_back(name);
    }
    ASSERT_THAT(names, SizeIs(4));
    // The first number is 0: ENG, the prefix GAL, fourteen digits, 002 for the message and one
    // file, and 001 for the message itself.
    EXPECT_THAT(names, Contains("ENGGAL00000000000000002001"));
    EXPECT_THAT(names, Contains("ENGGAL00000000000001002001"));
    // Two numbers, 0 and 1, are used up, so the next one is stored.
    EXPECT_EQ(EngDatManager()->XMLRead("/partnerdb" + cPartner(partner.keyCode) + "/engenhanced/galiacounter"), "2");
}

TEST_F(EngdatBuild, APartnerThatAsksForEngdatGetsItsFilesAsOnePackage) {
    const TestPartner engdat =
        AddOFTPPartner("Works", [](TOFTPPartnerEdit& edit) { edit.SetFlagsField(PartnerFlag::EngDatVersion, '3'); });
    const Path axle = Spit(Root() / "cad/axle.stp", "axle");
    const Path wheel = Spit(Root() / "other/wheel.igs", "wheel");
    TOFTPPartnerRead read;
    ASSERT_TRUE(read.SetPartner(engdat.keyCode));
    EXPECT_TRUE(SendsEngdat(read));
    ASSERT_TRUE(read.SetPartner(partner.keyCode));
    EXPECT_FALSE(SendsEngdat(read));
    // The check above moved the reader to the plain partner; the sends below use it and need the
    // ENGDAT partner again.
    ASSERT_TRUE(read.SetPartner(engdat.keyCode));

    // One missing file refuses the whole send, and the file that does exist must stay where it is.
    EXPECT_THROW(SendFilesAsEngdat(read, {axle, Root() / "cad/gone"}), Exception);
    EXPECT_EQ(Slurp(axle), "axle");
    // Both files are called axle.stp, though they come from different folders, and one package
    // cannot hold the name twice.
    EXPECT_THROW(SendFilesAsEngdat(read, {axle, Spit(Root() / "more/axle.stp", "another")}), EConvertError);
    EXPECT_EQ(Slurp(axle), "axle");
    std::optional<TRunOnceData> outcome;
    SendFilesAsEngdat(read, {axle, wheel}, {}, [&](const TRunOnceData& data) { outcome = data; });
    // The finish callback and the booked job come separately, so the wait goes on until both are
    // there.
    ASSERT_TRUE(RunUntil([&] {
        JobList().ProcessPending();
        return outcome && !inserted.empty();
    }));
    EXPECT_EQ(outcome->result, TFilterGraphResult::fgrOk);
    ASSERT_THAT(inserted[0].files, SizeIs(3));
    EXPECT_THAT(Slurp(inserted[0].files[0]), HasSubstr("wheel.igs"));
    EXPECT_EQ(Slurp(inserted[0].files[2]), "wheel");
    // The files went into the package, and the work folders are gone.
    EXPECT_FALSE(FileExists(axle));
    // Empty after the two refused sends as well as after the one that worked.
    EXPECT_TRUE(std::filesystem::is_empty(DirMan().Decode("$DATA$\\Engdat\\Work")));
}

TEST_F(EngdatBuild, AStandingJobOfAnEngdatPartnerPacksItsFilesOnEachRun) {
    const TestPartner engdat =
        AddOFTPPartner("Works", [](TOFTPPartnerEdit& edit) { edit.SetFlagsField(PartnerFlag::EngDatVersion, '2'); });
    Spit(engdat.outDir / "axle.stp", "axle");
    // ENG and 23 more characters make 26, the length of a package file name, so this file counts
    // as already packed.
    const std::string earlier = "ENG" + std::string(23, '5');
    Spit(engdat.outDir / earlier, "a package built before");
    JobPtr standing = TOdetJob::CreateStanding(engdat.keyCode, Now(), TLoopFrequency::lfDay);
    // Read before the move below, which leaves standing empty.
    const TGPID id = standing->jobID;
    JobList().InsertJob(std::move(standing));
    const auto packages = [&] {
        // The standing job is itself reported as inserted, so it is left out by its ID.
        return std::ranges::count_if(inserted, [&](const TJobInfo& job) { return job.jobID != id; });
    };
    ASSERT_TRUE(RunUntil([&] {
        JobList().ProcessPending();
        return packages() == 1;
    }));
    const TJobInfo& package = *std::ranges::find_if(inserted, [&](const TJobInfo& job) { return job.jobID != id; });
    // The message and axle.stp, but not the earlier package, which must not be packed a second
    // time.
    ASSERT_THAT(package.files, SizeIs(2));
    EXPECT_THAT(Slurp(package.files[0]), HasSubstr("ENGDAT:002"));
    EXPECT_EQ(Slurp(package.files[1]), "axle");
    EXPECT_FALSE(FileExists(engdat.outDir / "axle.stp"));
    // A package that is there already goes as it is, with the standing job.
    EXPECT_TRUE(FileExists(engdat.outDir / earlier) || FileExists(engdat.outDir / "Prepare" / earlier));
    for (const Path& file : package.files)
        EXPECT_NE(file.filename().native(), earlier);
}

} // namespace
} // namespace qx5::test
