#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_eval_version.h"
#include "engdat/engdat_processing.h"
#include "engdat/engpart/engpart_reader.h"
#include "engdat/engpart_send_sheet.h"
#include "engdat/register_engdat.h"
#include "jobs/list/job_list.h"
#include "jobs/register.h"
#include "partners/oftp_partner_read.h"
#include "platform/file_stream.h"

#include <filesystem>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using engpart::Absender;
using engpart::Ansprech3;
using engpart::Empfaenger;
using ::testing::HasSubstr;
using ::testing::SizeIs;

class EngpartSendSheet : public EdiProcessingTest {
protected:
    EngpartSendSheet() {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        RegisterJobs(GetServices());
        RegisterEngdat(GetServices());
        if (!OdetteInit().InitModule("ENGDATMAN"))
            throw Exception("The ENGDAT store did not start");
        watch = JobList().AddActionHandler(false, [this](auto action, const TOdetJob& job, bool) {
            if (action == TJobListAction::jlaJobInserted)
                inserted.push_back(job.GetJobInfo());
        });
        record.SetPartner(partner.keyCode);

        Ansprech3 contact;
        contact.Nummer = 1;
        contact.Anspr = "Erika Muster";
        contact.numFunkt = 1;
        contact.Funkt[0] = "Partner Data";
        contact.EMail = "erika@own.example";
        own.firmen.front().Bez = "OWNCO";
        own.firmen.front().werke.front().Firma = "Own Works";
        own.contacts = {contact};
        // A saved profile carries its tag; only such a profile may be sent.
        own.SaveToFile(Root() / "Engpart" / "Engpart_own.dat");
        own.LoadFromFile(Root() / "Engpart" / "Engpart_own.dat");
        contact.Anspr = "Paul Partner";
        partnerData.contacts = {contact};
    }
    ~EngpartSendSheet() override { OdetteInit().FinalizeModule("ENGDATMAN"); }

    const TestPartner partner = AddOFTPPartner("Acme");
    TOFTPPartnerRead record;
    Absender own;
    Empfaenger partnerData;
    std::vector<TJobInfo> inserted;
    std::optional<Subscription> watch;
};

TEST_F(EngpartSendSheet, TheOwnSheetGoesAsAPackageThatReadsBackAsThePartnersProfileOfUs) {
    engpart::SendOwnEngpartSheet(own, partnerData, record, {});
    ASSERT_TRUE(RunUntil([&] {
        JobList().ProcessPending();
        return !inserted.empty();
    }));
    ASSERT_THAT(inserted, SizeIs(1));
    const std::vector<Path>& files = inserted[0].files;
    ASSERT_THAT(files, SizeIs(2));
    EXPECT_TRUE(IsEngdatPackageName(files[0].filename().native()));
    EXPECT_THAT(Slurp(files[0]), HasSubstr("ENGPART"));
    EXPECT_FALSE(std::filesystem::exists(partner.outDir / engpart::kSheetName));

    // What the partner reads from the data file is our company, with our contact.
    TFileStreamEx sheet(files[1]);
    engpart::EngpartReader reader;
    const Empfaenger received = reader.ReadSheet(sheet);
    ASSERT_FALSE(received.firmen.empty());
    EXPECT_EQ(received.firmen.front().Bez, "OWNCO");
    ASSERT_FALSE(received.contacts.empty());
    EXPECT_EQ(received.contacts.front().Anspr, "Erika Muster");
}

TEST_F(EngpartSendSheet, WhenNoSheetCanBeWrittenItSaysSoAndSendsNothing) {
    Spit(partner.outDir / engpart::kSheetName, "an old sheet");
    Absender neverSaved;
    neverSaved.contacts = own.contacts;
    EXPECT_THROW(engpart::SendOwnEngpartSheet(neverSaved, partnerData, record, {}), engpart::EEngpartSheetError);
    // A contact that is not there.
    EXPECT_THROW(engpart::SendOwnEngpartSheet(own, partnerData, record, {.partner = 1}), engpart::EEngpartSheetError);
    JobList().ProcessPending();
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(Slurp(partner.outDir / engpart::kSheetName), "an old sheet");
}

} // namespace
} // namespace qx5::test
