#include "as2/as2_settings.h"
#include "as2/lines/as2_handler.h"
#include "as2/partners/as2_partner_db.h"
#include "channels/handler_registry.h"
#include "common/folders/dir_manager.h"
#include "common/startup/odette_init.h"
#include "jobs/list/job_file.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/files.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

class AS2Partners : public JobsTest {
protected:
    AS2Partners() {
        GetServices().Add<L3HandlerRegistry>();
        RegisterAS2(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("AS2"));
    }

    std::string NewPartner(const std::function<void(AS2PartnerDB&)>& change = {}) {
        AS2PartnerDB partner(DBMode::Write);
        partner.GetNewSet();
        partner.SetName("Partner");
        partner.SetAS2Identifier("PartnerID");
        if (change)
            change(partner);
        partner.SaveCurrentSet();
        return partner.GetKeyCode();
    }
};

TEST_F(AS2Partners, TheTableHasTheLayoutThatOtherProgramsRead) {
    const std::string keyCode = NewPartner();
    EXPECT_EQ(keyCode.size(), 12u);
    EXPECT_TRUE(keyCode.starts_with("AS2"));
    EXPECT_NE(NewPartner(), keyCode);
    const std::string fields = ShellOutput(
        Format("/usr/bin/python3 -c \"import dbfread; t = dbfread.DBF('%s'); "
               "print(' '.join(f.name + f.type + str(f.length) for f in t.fields)); print(next(iter(t))['KEYCODE'])\"",
               DirMan().Decode(kAS2PartnerTable)));
    EXPECT_EQ(fields, "KEYCODEC12 NAMEC80 INDIRC255 OUTDIRC255 AS2IDC128 URLC255 ENCALGN8 SIGALGN8 MDNDLVRN1 MDNRQSTN1 "
                      "FLAGSN8 EDIMASKC80 EDIFILTERC80 CONTYPEC255 NOTESM10 MEMOM10\n" +
                          keyCode + "\n");
}

TEST_F(AS2Partners, FlagsSubjectAndLookUpBehaveAsStored) {
    const std::string keyCode = NewPartner([](AS2PartnerDB& partner) {
        partner.SetSubject("Orders");
        partner.SetEncoding(TAS2TransferEncoding::Base64);
        partner.SetEDISettings({.ediActive = true, .ebcdic = EDICharset::AsciiWithVdaEbcdic});
        partner.SetNotes({"first line", "second"});
    });
    AS2PartnerDB partner(DBMode::Write);
    ASSERT_TRUE(partner.SetPartner(keyCode));
    EXPECT_EQ(partner.GetSubject(), "Orders");
    EXPECT_EQ(partner.GetEncoding(), TAS2TransferEncoding::Base64);
    EXPECT_EQ(partner.GetEDISettings().ebcdic, EDICharset::AsciiWithVdaEbcdic);
    EXPECT_EQ(partner.GetPartnerFeatures(), TPartnerFeatures{TPartnerFeature::pfEDI});
    EXPECT_EQ(partner.GetNotes(), (std::vector<std::string>{"first line", "second"}));

    partner.SetSubject("AS2 message");
    partner.SaveCurrentSet();
    EXPECT_EQ(partner.GetStrField(AS2PartnerDB::MEMO).find("subject"), std::string::npos);
    EXPECT_EQ(partner.GetSubject(), "AS2 message");
    // Both bits of old records: 7 bit wins.
    partner.SetIntField(AS2PartnerDB::FLAGS,
                        FLAG_ENCODING_7BIT | FLAG_ENCODING_BASE64 | FLAG_EDI_EBCDIC | FLAG_EDI_VDAEBCDIC);
    EXPECT_EQ(partner.GetEncoding(), TAS2TransferEncoding::SevenBit);
    EXPECT_EQ(partner.GetEDISettings().ebcdic, EDICharset::Ebcdic);

    AS2PartnerDB search(DBMode::Read);
    EXPECT_EQ(search.FindByFrom("PartnerID"), true);
    EXPECT_EQ(search.GetKeyCode(), keyCode);
    EXPECT_EQ(search.FindByFrom("partnerid"), std::nullopt) << "case counts";
}

TEST_F(AS2Partners, AnAsynchronousMdnMayGoOnlyToTheSchemeAndHostOfThePartnersUrlOrOfItsMdnHosts) {
    const std::string keyCode = NewPartner([](AS2PartnerDB& partner) {
        partner.SetRemoteURL("https://as2.partner.example:4443/as2");
        partner.SetMdnHosts({"http://MDN.partner.example", "receipts.partner.example"});
    });
    AS2PartnerDB partner(DBMode::Read);
    ASSERT_TRUE(partner.SetPartner(keyCode));
    EXPECT_EQ(partner.GetMdnHosts(),
              (std::vector<std::string>{"http://MDN.partner.example", "receipts.partner.example"}));
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://as2.partner.example:4443/as2", true},
        {"https://AS2.Partner.Example/other/path", true},
        {"http://as2.partner.example/as2", false},
        {"http://mdn.partner.example:8080/mdn", true},
        {"https://mdn.partner.example/mdn", false},
        {"https://receipts.partner.example/", true},
        {"http://receipts.partner.example/", false},
        {"https://as2.partner.example@127.0.0.1/as2", false},
        {"https://127.0.0.1/#https://as2.partner.example", false},
        {"https://as2.partner.example.evil.example/", false},
        {"ftp://as2.partner.example/as2", false},
        {"mailto:as2@partner.example", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(partner.AllowsMdnUrl(url), allowed) << url;

    AS2PartnerDB bare(DBMode::Write);
    ASSERT_TRUE(bare.SetPartner(NewPartner()));
    EXPECT_FALSE(bare.AllowsMdnUrl("https://anywhere.example/")) << "a partner without a URL allows nothing";
    bare.SetMdnHosts({});
    bare.SaveCurrentSet();
    EXPECT_EQ(bare.GetStrField(AS2PartnerDB::MEMO).find("hosts"), std::string::npos);
}

TEST_F(AS2Partners, AMessageIdCarriesTheTimeAndTheRightHandPart) {
    Settings().Set(kAS2OwnId, std::string(" OWN "));
    const std::string id = NewAS2MessageId();
    EXPECT_EQ(id.size(), 1 + 18 + 1 + 3 + 1u);
    EXPECT_TRUE(id.ends_with("@OWN>"));
    Settings().Set(kAS2MsgIdRight, std::string("example.com"));
    EXPECT_TRUE(NewAS2MessageId().ends_with("@example.com>"));
    EXPECT_EQ(MaskUrlCredentials("https://user:secret@host/as2"), "https://user:***@host/as2");
    EXPECT_EQ(MaskUrlCredentials("https://host/a@b"), "https://host/a@b");
}

TEST_F(AS2Partners, AStandingJobSendsEachCollectedFileAsAJobOfItsOwn) {
    const Path outDir = Root() / "Out" / "S";
    const std::string keyCode = NewPartner([&](AS2PartnerDB& partner) { partner.SetDirOutgoing(outDir.native()); });
    for (const char* name : {"a", "b", "c"})
        Spit(outDir / name, name);
    Insert(TOdetJob::CreateStanding(keyCode, Now(), TLoopFrequency::lfIndividual, std::chrono::hours(1)));
    Step();
    const JobPtr job = JobList().CheckNextJob(false, TL3Type::l3tAS2);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->GetFileList().Count(), 1u);
    Step();
    EXPECT_EQ(ReadJobFile(ReadFile(DirMan().Decode(kJobFile))).jobs.size(), 3u);
}

} // namespace
} // namespace qx5::test
