#include "engdat/engpart_selection.h"

#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_processing.h"
#include "engdat/register_engdat.h"
#include "foundation/xml_helpers.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "partners/oftp_partner_read.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace engpart;
using enum EngFileInfo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

EndEmpf3 Receiver(const char* name, int company, int location, std::vector<std::uint8_t> formats = {}) {
    EndEmpf3 receiver;
    receiver.Name = name;
    receiver.adrCode = "ADR";
    receiver.EMail = "r@example.com";
    receiver.refFirma = company;
    receiver.refWerk = location;
    receiver.countFormat = static_cast<int>(formats.size());
    std::ranges::copy(formats, receiver.refFormat.begin());
    return receiver;
}

ZielAbteilung Department(const char* name, std::vector<EndEmpf3> receivers) {
    return {.Nummer = 1, .AbtBez = name, .names = std::move(receivers)};
}

Anschrift3 Location(int nummer, const char* werk, const char* compression, int forwarding) {
    Anschrift3 location;
    location.nummer = nummer;
    location.Werk = werk;
    location.Firma = "Partner AG";
    location.PartnerNr = "PN-7";
    location.VerEngDat = "3";
    location.Forwarding = forwarding;
    location.EngDatName = "AB";
    location.KompPartner.Compression = compression;
    return location;
}

/// The own profile has two departments; its first receiver takes the formats 7 and 9 and names a format 8 that is
/// not there. The partner's first department has no receivers; its second has one for each of two locations.
class EngpartSelectionTest : public EdiProcessingTest {
protected:
    EngpartSelectionTest() {
        Absender own;
        own.departments = {Department("Design", {Receiver("Mia", 1, 1, {7, 8, 9})}),
                           Department("Tooling", {Receiver("Tom", 1, 1, {9})})};
        Datenformat3 step{.Nummer = 7, .ExchForm = "STEP", .ExchVersion = "AP214", .ExchFormCode = "STP"};
        Datenformat3 iges{.Nummer = 9, .ExchForm = "IGES", .ExchVersion = "5.3", .ExchFormCode = "IGS"};
        iges.Font = "UNOC";
        iges.FontCode = "C";
        own.formats = {step, iges};
        own.SaveToFile(ownFile);

        Empfaenger partner;
        partner.firmen.front().nummer = 4;
        partner.firmen.front().werke = {Location(1, "North", "GZIP", 0), Location(2, "South", "ZIP", 1)};
        partner.departments = {Department("Empty", {}),
                               Department("Body", {Receiver("Ann", 4, 1), Receiver("Bob", 4, 2)})};
        partner.SaveToFile(partnerFile);
    }

    std::vector<Path> Offered() {
        std::vector<Path> files;
        for (const EngpartSendFile& file : selection.Files())
            files.push_back(file.file);
        return files;
    }

    const Path ownFile = Root() / "Engpart/Engpart_own.dat";
    const Path partnerFile = Root() / "Engpart/P.dat";
    TEngpartSelection selection;
};

TEST_F(EngpartSelectionTest, OnlyPackagesAreLeftOutAndOnlyDepartmentsWithReceiversAreOffered) {
    const Path out = Root() / "out";
    const std::string package = "ENG" + std::string(23, '1');
    selection.Start(ownFile, partnerFile,
                    {out / "axle.stp", out / package, out / ("ENG" + std::string(22, '1')),
                     out / ("ENG" + std::string(24, '1')), out / "ENGINE-BLOCK-FINAL-DRAWING.stp"});
    EXPECT_THAT(Offered(), ElementsAre(out / "axle.stp", out / ("ENG" + std::string(22, '1')),
                                       out / ("ENG" + std::string(24, '1')), out / "ENGINE-BLOCK-FINAL-DRAWING.stp"));
    EXPECT_THAT(selection.OwnDepartments(), ElementsAre("Design", "Tooling"));
    EXPECT_THAT(selection.PartnerDepartments(), ElementsAre("Body"));
    EXPECT_THAT(selection.PartnerReceivers(), ElementsAre("Ann", "Bob"));
    EXPECT_TRUE(selection.IsAbsEmpfOkay());
}

TEST_F(EngpartSelectionTest, MissingProfilesLeaveNothingToChoose) {
    selection.Start(Root() / "none.dat", Root() / "none2.dat", {Root() / "a.stp"});
    EXPECT_TRUE(selection.OwnDepartments().empty());
    EXPECT_TRUE(selection.PartnerDepartments().empty());
    EXPECT_FALSE(selection.IsAbsEmpfOkay());
    selection.ClickEEAbs(0);
    selection.ChangeEmpfEE(0);
    EXPECT_FALSE(selection.IsAbsEmpfOkay());
    EXPECT_THROW(selection.BuildDocument(TOFTPPartnerRead(), ""), Exception);
}

TEST_F(EngpartSelectionTest, FormatsKeepTheirRecordNumbersWhenAReferenceIsMissing) {
    selection.Start(ownFile, partnerFile, {Root() / "a.stp"});
    ASSERT_THAT(selection.Formats(), SizeIs(2));
    EXPECT_EQ(selection.Formats()[1].name, "IGES");
    EXPECT_EQ(selection.Formats()[1].number, 9) << "not the position of the skipped reference";
    EXPECT_EQ(selection.Files()[0].description.Get(DFCod), "7");
    EXPECT_EQ(selection.Files()[0].description.Get(DFKlar), "STEP");
    // Tom takes only format 9: the file's 7 gives way, and it stays when Mia is chosen again.
    selection.ChangeAbsFach(1);
    EXPECT_EQ(selection.Files()[0].description.Get(DFCod), "9");
    selection.ChangeAbsFach(0);
    EXPECT_EQ(selection.Files()[0].description.Get(DFCod), "9");
}

TEST_F(EngpartSelectionTest, TheDepartmentFollowsTheOwnChoiceUnlessTyped) {
    selection.Start(ownFile, partnerFile, {Root() / "a.stp", Root() / "b.stp"});
    EXPECT_EQ(selection.Files()[0].description.Get(Abt), "Design");
    selection.Files()[1].description.Set(Abt, "Typed");
    selection.ChangeAbsFach(1);
    EXPECT_EQ(selection.Files()[0].description.Get(Abt), "Tooling");
    EXPECT_EQ(selection.Files()[1].description.Get(Abt), "Typed");
}

TEST_F(EngpartSelectionTest, CompressionAndFreeCharactersFollowThePartnerLocation) {
    selection.Start(ownFile, partnerFile, {Root() / "a.stp"});
    // Right after the start, the first receiver's location offers its method.
    EXPECT_EQ(selection.PartnerCompression(), "GZIP");
    EXPECT_TRUE(selection.FileCodeEnabled());
    EXPECT_EQ(selection.FileCode(), "AB");
    selection.ChangeEmpfEE(1);
    EXPECT_EQ(selection.PartnerCompression(), "ZIP") << "only the chosen location's method";
    EXPECT_FALSE(selection.FileCodeEnabled()) << "forwarding 1 names files by the address";
    selection.ChangeEmpFach(0);
    EXPECT_EQ(selection.PartnerCompression(), "GZIP");
}

TEST_F(EngpartSelectionTest, UseAsDefaultCopiesEverythingButTheName) {
    selection.Start(ownFile, partnerFile, {Root() / "a.stp", Root() / "b.stp"});
    TEngFileDescription& first = selection.Files()[0].description;
    first.Set(DNumber, "4711");
    first.Set(Kompr, "GZIP");
    first.Set(DFCod, "9");
    first.Set(DDate, "20250124");
    selection.UseAsDefaultForAll(0);
    const TEngFileDescription& second = selection.Files()[1].description;
    for (const EngFileInfo member : {DNumber, Kompr, DFCod, DDate})
        EXPECT_EQ(second.Get(member), first.Get(member));
    EXPECT_EQ(second.Get(FName1), "b.stp");
}

class EngpartSelectionBuild : public EngpartSelectionTest {
protected:
    EngpartSelectionBuild() {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        RegisterJobs(GetServices());
        RegisterEngdat(GetServices());
        if (!OdetteInit().InitModule("ENGDATMAN"))
            throw Exception("The ENGDAT store did not start");
        watch = JobList().AddActionHandler(false, [this](auto action, const TOdetJob& job, bool) {
            if (action == TJobListAction::jlaJobInserted)
                inserted.push_back(job.GetJobInfo());
        });
    }
    ~EngpartSelectionBuild() override { OdetteInit().FinalizeModule("ENGDATMAN"); }

    const TestPartner partner = AddOFTPPartner("Acme");
    std::vector<TJobInfo> inserted;
    std::optional<Subscription> watch;
};

TEST_F(EngpartSelectionBuild, TheChoicesBecomeOnePackageFromTheOutgoingFolder) {
    const Path axle = Spit(partner.outDir / "axle.stp", "axle");
    const Path wheel = Spit(partner.outDir / "wheel.igs", "wheel");
    selection.Start(ownFile, partnerFile, {axle, wheel});
    selection.Files()[0].description.Set(DNumber, "4711");
    selection.Files()[1].description.Set(DFCod, "9");
    selection.Files()[1].description.Set(Kompr, "GZIP");
    TOFTPPartnerRead read;
    ASSERT_TRUE(read.SetPartner(partner.keyCode));

    const std::optional<XmlDocument> document = selection.BuildDocument(read, "XY123456");
    ASSERT_TRUE(document);
    const auto text = [&](const std::string& path) { return document->SelectNode(path).Text(); };
    EXPECT_EQ(text("/partner/engdat/@version"), "3");
    EXPECT_EQ(text("/partner/engdat/efc[@filesequencenumber='2']/fileformatcoded"), "STP");
    EXPECT_EQ(text("/partner/engdat/efc[@filesequencenumber='3']/fileformatcoded"), "IGS");
    EXPECT_EQ(text("/partner/engdat/efc[@filesequencenumber='3']/datacode"), "UNOC");
    EXPECT_EQ(text("/partner/engdat/efc[@filesequencenumber='2']/generatingsystem"), "") << "no CAD system";
    EXPECT_EQ(text("/partner/engdat/efc[@filesequencenumber='2']/dsd/drawingnumber"), "4711");
    EXPECT_EQ(text("/partner/engdat/rde/contact1/department2"), "Ann");
    EXPECT_EQ(text("/partner/engdat/rde/contact1/internalid"), "PN-7");
    EXPECT_EQ(text("/partner/engdat/sde/contact1/department1"), "Design");
    EXPECT_EQ(text("/partner/engenhanced/userfilepart"), "XY123") << "five free characters";
    EXPECT_EQ(text("/partner/engenhanced/usegzip"), "true");

    std::optional<TRunOnceData> outcome;
    ASSERT_TRUE(selection.Finish(read, "XY", {.onFinished = [&](const TRunOnceData& data) { outcome = data; }}));
    ASSERT_TRUE(RunUntil([&] {
        JobList().ProcessPending();
        return outcome && !inserted.empty();
    }));
    ASSERT_EQ(outcome->result, TFilterGraphResult::fgrOk) << outcome->lastError.msgText;
    ASSERT_THAT(inserted[0].files, SizeIs(3));
    EXPECT_THAT(Slurp(inserted[0].files[0]), HasSubstr("wheel.igs"));
    EXPECT_FALSE(FileExists(axle));
}

} // namespace
} // namespace qx5::test
