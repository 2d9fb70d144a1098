/*
 * Checks the partner store against a real XML file below the test's data folder. Tests seed the
 * file with raw XML or let the manager make it, then change it through the sets that
 * CreateEngDatSet hands out. XMLRead shows the live document, while Saved() parses the file again
 * and sees nothing that has not been written, so tests save, stop the module or let the manager go
 * out of scope before they use it.
 */
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_set_sending.h"
#include "engdat/register_engdat.h"
#include "platform/files.h"

#include <filesystem>
#include <thread>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class EngdatStore : public CoreTest {
protected:
    Path StoreFile() const { return DirMan().Decode("$DATA$\\Engdat\\EngdatDB.xml"); }
    // Has to run before Open() if the manager is to start from this XML.
    Path PutStore(std::string_view xml) { return PutFile("$DATA$\\Engdat\\EngdatDB.xml", xml); }
    // Returns a prvalue, so the manager is built straight in the caller's variable and is neither
    // copied nor moved.
    TEngdatManager Open() { return TEngdatManager(StoreFile()); }
    /// What an outside reader finds in the saved file.
    XmlDocument Saved() const { return XmlDocument::LoadFile(StoreFile()); }
};

TEST_F(EngdatStore, AMissingFileIsMadeAtOnceWithItsFolder) {
    { TEngdatManager manager(StoreFile()); }
    // ElementsAre takes exactly one warning, so a further message about the new folder would fail
    // as well.
    EXPECT_THAT(Log().Warnings(), ElementsAre("No ENGDAT database found. Creating new file."));
    EXPECT_EQ(Saved().Root().Name(), "partnerdb");
}

TEST_F(EngdatStore, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    const Path file = PutStore("<partnerdb><partner key='P1'>broken");
    {
        // XML that cannot be parsed must not make the constructor throw; it is logged as one error
        // and the manager stays usable.
        TEngdatManager manager(file);
        auto set = manager.CreateEngDatSet("P1", TEngDatVersion::V1Type);
        set->SDE().SetField(0, "New");
        set->SaveData();
    }
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("XML parse error in line 1")));
    // The suffix is added to the whole file name, giving EngdatDB.xml.damaged, and the old bytes
    // must be in there unchanged.
    EXPECT_EQ(Slurp(Path(file.native() + ".damaged")), "<partnerdb><partner key='P1'>broken");
    EXPECT_EQ(Saved().SelectNode("//sde/contact1/partyname").Text(), "New");
}

TEST_F(EngdatStore, ASetLeavesThePartnerOnlyTheElementOfItsVersion) {
    PutStore("<partnerdb><partner key='P1'>"
             "<engdat version='1'><rde><contact1><partyname>One</partyname></contact1></rde></engdat>"
             "<engdat version='2'><rde><contact1><partyname>Two</partyname></contact1></rde></engdat>"
             "<engenhanced><galiaprefix>GX</galiaprefix></engenhanced></partner>"
             "<partner key='P2'><engdat version='1'/></partner></partnerdb>");
    TEngdatManager manager = Open();
    // P1 has elements for versions 1 and 2. Asking for a V2 set picks the second and removes the
    // first from the document.
    auto set = manager.CreateEngDatSet("P1", TEngDatVersion::V2Type);
    EXPECT_EQ(set->RDE().GetField(0), "Two");
    EXPECT_EQ(set->Enhanced().GetField(EnhancedField::GaliaPrefix), "GX");
    manager.SaveData();
    const XmlDocument saved = Saved();
    // Counted for P1 alone, since P2 has an engdat element of its own.
    EXPECT_EQ(saved.SelectNodes("/partnerdb/partner[@key='P1']/engdat").size(), 1u);
    EXPECT_EQ(saved.SelectNode("/partnerdb/partner[@key='P1']/engdat").Attribute("version"), "2");

    // Inactive and unknown versions keep nothing of the partner's and write aside.
    auto inactive = manager.CreateEngDatSet("P1", TEngDatVersion::EngDatNotActive);
    // With no active version the write lands in the muell element beside the partners, not below
    // P1.
    inactive->SDE().SetField(0, "Aside");
    EXPECT_EQ(manager.XMLRead("/partnerdb/muell"), "Aside");
    // Making the inactive set has removed P1's version 2 element too. XMLRead gives an empty
    // string for a path that does not exist; the engenhanced settings do not belong to a version
    // and stay.
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='P1']/engdat/rde/contact1/partyname"), "");
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='P1']/engenhanced/galiaprefix"), "GX");
}

TEST_F(EngdatStore, AKeyWithQuotesStaysOneKey) {
    TEngdatManager manager = Open();
    // Holds both kinds of quotes, so no single XPath literal can carry it, and a bracket and path
    // step that would end the predicate if the key were pasted in as it is.
    const std::string key = "O'Neil \"x\"]/..";
    // The set dies at the end of this statement, so the next one has to find the value in the
    // store under the same key.
    manager.CreateEngDatSet(key, TEngDatVersion::V3Type)->RDE().SetField(0, "Quoted");
    EXPECT_EQ(manager.CreateEngDatSet(key, TEngDatVersion::V3Type)->RDE().GetField(0), "Quoted");
    manager.SaveData();
    const XmlDocument saved = Saved();
    // Two elements here would mean that the second lookup missed the first one and added another
    // partner.
    ASSERT_EQ(saved.SelectNodes("/partnerdb/partner").size(), 1u);
    EXPECT_EQ(saved.SelectNode("/partnerdb/partner").Attribute("key"), key);
}

TEST_F(EngdatStore, TheDefaultSenderFillsAnEmptySenderAndBecomesTheOwnOnActivation) {
    TEngdatManager manager = Open();
    {
        auto own = manager.CreateEngDatSet("P1", TEngDatVersion::V1Type);
        own->SDE().SetAsString("\"Our Company\",OC,Street");
        own->SaveData();
    }
    // The first 27 characters cover the three given fields and four commas: 13 for the quoted
    // name, 3 for \",OC\", 7 for \",Street\" and 4 commas for empty fields that follow.
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='SELF']/Default").substr(0, 27),
              "\"Our Company\",OC,Street,,,,");

    // While the version is inactive, the SELF default only fills what the set shows; P2 must not
    // appear in the store.
    auto fresh = manager.CreateEngDatSet("P2", TEngDatVersion::EngDatNotActive);
    EXPECT_EQ(fresh->SDE().GetField(0), "Our Company") << "shown, not stored";
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='P2']"), "");
    // Activation is the step that writes the shown sender into P2's new version 1 element.
    fresh->SetVersion(TEngDatVersion::V1Type);
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='P2']/engdat[@version='1']/sde/contact1/partyname"),
              "Our Company");
    // Street is the third entry of the default string, and it must arrive in the matching element
    // and not merely be shown.
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='P2']/engdat[@version='1']/sde/contact1/addressline1"),
              "Street");
}

TEST_F(EngdatStore, SavingDropsClearedFields) {
    TEngdatManager manager = Open();
    auto set = manager.CreateEngDatSet("P1", TEngDatVersion::V3Type);
    set->RDE().SetField(0, "Partner");
    set->RDE().SetField(15, "cad@partner.example");
    set->Enhanced().SetUseGZip(true);
    // This first save puts the mail and usegzip elements into the file, so the checks after the
    // second save prove a removal.
    manager.SaveData();
    set->RDE().SetField(15, "");
    set->Enhanced().SetUseGZip(false);
    manager.SaveData();
    const XmlDocument saved = Saved();
    EXPECT_EQ(saved.SelectNode("//rde/contact1/partyname").Text(), "Partner");
    EXPECT_FALSE(saved.SelectNode("//rde/contact1/mail"));
    // The flag was the one setting in engenhanced, so the emptied parent has to go with it.
    EXPECT_FALSE(saved.SelectNode("//engenhanced"));
    std::vector<std::string> names;
    // Two saves have run by now, so a leftover from either of them would show up as a second name.
    for (const auto& entry : std::filesystem::directory_iterator(StoreFile().parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre("EngdatDB.xml")) << "no temporary file stays behind";
}

TEST_F(EngdatStore, AWriteReloadsTheOtherViewsOfThePartnerButNotTheWriter) {
    TEngdatManager manager = Open();
    auto writer = manager.CreateEngDatSet("P1", TEngDatVersion::V2Type);
    auto view = manager.CreateEngDatSet("P1", TEngDatVersion::V2Type);
    auto stranger = manager.CreateEngDatSet("P2", TEngDatVersion::V2Type);
    // This value is in the set but not in the store, so a reload would wipe it. It marks which
    // sets were reloaded by the write below.
    writer->RDE().SetDefault("\"Memory only\"");
    stranger->RDE().SetDefault("\"Memory only\"");
    writer->RDE().SetField(2, "Written");
    EXPECT_EQ(view->RDE().GetField(2), "Written");
    EXPECT_EQ(writer->RDE().GetField(0), "Memory only") << "the writer keeps what it holds";
    // A set of another partner is left alone, or it would have lost its marker.
    EXPECT_EQ(stranger->RDE().GetField(0), "Memory only");
}

TEST_F(EngdatStore, ThreadsShareTheStore) {
    TEngdatManager manager = Open();
    // Stays open on the main thread while the workers write, so the reloads of this set are driven
    // from other threads.
    auto watched = manager.CreateEngDatSet("P0", TEngDatVersion::V1Type);
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&manager, thread] {
            // Four threads share two keys: 0 and 2 write P0, 1 and 3 write P1. Both the same
            // partner and different partners are therefore hit in parallel.
            const std::string key = "P" + std::to_string(thread % 2);
            for (int round = 0; round < 50; ++round) {
                // A new set in each round means that sets come and go while other threads' writes
                // reload the views of the same partner.
                auto set = manager.CreateEngDatSet(key, TEngDatVersion::V1Type);
                set->RDE().SetField(0, std::to_string(round));
                (void)manager.GetXMLData(key, true, TEngDatVersion::V1Type);
                if (round % 10 == 0)
                    manager.SaveData();
            }
        });
    // Destroying a jthread joins it, so no write is still running when the results are read.
    threads.clear();
    // Every thread ends with round 49, so the last write to either key is 49 whatever the
    // interleaving was.
    EXPECT_EQ(watched->RDE().GetField(0), "49");
    EXPECT_EQ(manager.XMLRead("/partnerdb/partner[@key='P1']/engdat/rde/contact1/partyname"), "49");
}

TEST_F(EngdatStore, AJobCopyHasOneElementOfThePartnersVersion) {
    PutStore("<partnerdb><partner key='P1'><engdat version='2'>"
             "<rde><contact1><partyname>Two</partyname></contact1></rde>"
             "<efc><compression>GZIP</compression></efc></engdat>"
             "<engenhanced><usegzip>true</usegzip></engenhanced></partner></partnerdb>");
    TEngdatManager manager = Open();
    auto set = manager.CreateEngDatSet("P1", TEngDatVersion::V2Type);

    const XmlDocument withEfc = set->CloneXMLData(true);
    EXPECT_EQ(withEfc.SelectNodes("/partner/engdat").size(), 1u);
    EXPECT_EQ(withEfc.SelectNode("/partner/engdat[@version='2']/rde/contact1/partyname").Text(), "Two");
    // The stored partner had no sde part; the copy has the contact nodes all the same.
    EXPECT_TRUE(withEfc.SelectNode("/partner/engdat/sde/contact3"));
    EXPECT_EQ(withEfc.SelectNode("/partner/engdat/efc/compression").Text(), "GZIP");
    EXPECT_FALSE(set->CloneXMLData(false).SelectNode("//efc"));
    EXPECT_EQ(set->CloneEFCXML().SelectNode("/efc/compression").Text(), "GZIP");

    // A send set on the copy works on that same element.
    auto job = std::make_shared<XmlDocument>(set->CloneXMLData(true));
    // The send set shares the job's document, so its writes show up in job directly. A version
    // that did not match the copy's element would bring in a second engdat, which the count below
    // rules out.
    TEngDatSetSending sending(job, "", TEngDatVersion::V2Type);
    EXPECT_EQ(sending.RDE().GetField(0), "Two");
    sending.SDE().SetField(0, "Us");
    EXPECT_EQ(job->SelectNodes("/partner/engdat").size(), 1u);
    EXPECT_THAT(Log().Warnings(), IsEmpty());
}

TEST_F(EngdatStore, AJobCopyForAnUnknownPartnerIsEmpty) {
    TEngdatManager manager = Open();
    // Opening the missing file has already logged a warning, which would break the exact match
    // below.
    Log().Clear();
    const XmlDocument copy = manager.GetXMLData("NEW", false, TEngDatVersion::V3Type);
    EXPECT_THAT(Log().Warnings(), ElementsAre("No ENGDAT record found for Partner \"NEW\". New emtpy record created."));
    EXPECT_EQ(copy.Root().Attribute("key"), "NEW");
    // Even without a stored record the copy carries the version element and the contact nodes.
    for (const std::string_view path :
         {"/partner/engdat[@version='3']/sde/contact1", "/partner/engdat/sde/contact3", "/partner/engdat/rde/contact2"})
        EXPECT_TRUE(copy.SelectNode(path)) << path;
    EXPECT_EQ(manager.GetEFCXML("NEW").Root().ToXml(), "<efc/>");
    EXPECT_FALSE(manager.XMLRead("/partnerdb/partner[@key='NEW']").size()) << "the store is not changed";
}

TEST_F(EngdatStore, TheModuleServesThePartnerTableAndSavesOnStop) {
    RegisterEngdat(GetServices());
    // Registration alone makes the service available, but it returns null until the module has
    // been started.
    EXPECT_EQ(FindService<IEngDatSets>()->CreateSet("P1", 2), nullptr) << "no store before the start";
    ASSERT_TRUE(OdetteInit().InitModule("ENGDATMAN"));
    ASSERT_NE(EngDatManager(), nullptr);
    auto set = FindService<IEngDatSets>()->CreateSet("P1", 2);
    ASSERT_NE(set, nullptr);
    // The service hands out an interface; the cast to a reference throws if the object behind it
    // is of another type.
    dynamic_cast<TEngDatSet&>(*set).RDE().SetField(0, "Partner");
    // No SaveData comes before this, so stopping the module is what has to write the field to
    // disk.
    ASSERT_TRUE(OdetteInit().FinalizeModule("ENGDATMAN"));
    EXPECT_EQ(EngDatManager(), nullptr);
    EXPECT_EQ(Saved().SelectNode("/partnerdb/partner[@key='P1']/engdat[@version='2']/rde/contact1/partyname").Text(),
              "Partner");
    set->Save(); // outlives the store and does no harm
}

} // namespace
} // namespace qx5::test
