/*
 * Builds an ENGPART profile for a partner and one for the own side, checks the XML made from them,
 * then drives the web pages over HTTP as a logged-in user. The web fixture saves both profiles as
 * files before the first request. From there the state lives in the browser session: a partner is
 * chosen, files are uploaded, the "frmep1" step picks the receivers, and later posts edit or send
 * the resulting job, which the tests read back as XML. Most expected values come from the builder
 * functions at the top, so a change there shows up in assertions far below.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "edi/register_edi.h"
#include "ediprocessing/convert_filters.h"
#include "engdat/engpart/engpart_profile.h"
#include "engdat/register_engdat.h"
#include "filterengine/model/filter_factory.h"
#include "partners/oftp_partner_edit.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/files.h"
#include "support/locations.h"
#include "web/modules/engpart_xml.h"
#include "web/session_folders.h"
#include "web/support/web_fixture.h"

#include <filesystem>

namespace qx5 {
namespace {

using namespace engpart;
using test::RawAnswer;
using test::WebClient;
using ::testing::HasSubstr;
using ::testing::Not;

// Puts the same name into Bez and Werk and the same address into each plant, so two plants differ
// only by number, name and forwarding. The name is what the tests search for later, as "bez" in a
// profile or "partynamecoded" in a job.
Anschrift3 Plant(std::int32_t number, const char* name, std::int32_t forwarding) {
    Anschrift3 plant;
    plant.nummer = number;
    plant.Bez = AnsiString(name);
    plant.Firma = "Acme Ltd";
    plant.Werk = AnsiString(name);
    plant.Str = "1 Mill Lane";
    plant.Ort = "Leeds";
    plant.PLZOrt = "LS1";
    plant.Land = "GB";
    plant.Forwarding = forwarding;
    return plant;
}

EndEmpf3 Receiver(std::int32_t number, const char* name, const char* code) {
    EndEmpf3 receiver;
    receiver.Nummer = number;
    receiver.Name = AnsiString(name);
    receiver.adrCode = AnsiString(code);
    receiver.EMail = AnsiString(name) + "@example.com";
    receiver.refFirma = 1;
    receiver.refWerk = 1;
    return receiver;
}

/// The partner's side: a plant that forwards by address code both ways and compresses, a department "Design" (3)
/// with the end receiver "Kim" (7), two data formats and a CAD system.
Empfaenger PartnerProfile() {
    Empfaenger partner;
    Anschrift3 plant = Plant(1, "Leeds", 3);
    plant.KompPartner.Compression = "gzip";
    plant.CodeEngDatCodiert = 2;
    // Shows up in the profile document as "dateikennungengdat". The job's "userfilepart" is still
    // expected to be the receiver's code "KIM01", not this name.
    plant.EngDatName = "CADIN";
    plant.VerEngDat = "003";
    // A new profile already holds one firm, which front() relies on; the assignment replaces the
    // plants of that firm and keeps the firm itself.
    partner.firmen.front().werke = {plant};
    ZielAbteilung design{.Nummer = 3, .AbtBez = "Design", .names = {Receiver(7, "Kim", "KIM01")}};
    // The count says how many entries of refFormat are in use, and an entry holds a format's
    // Nummer, not its position. The 2 therefore means "STEP" below and comes out as the "dfref"
    // number 2.
    design.names[0].countFormat = 1;
    design.names[0].refFormat[0] = 2;
    partner.departments = {design, ZielAbteilung{.Nummer = 4, .AbtBez = "Empty", .names = {}}};
    partner.formats = {Datenformat3{.Nummer = 1, .ExchForm = "IGES"}, Datenformat3{.Nummer = 2,
                                                                                   .ExchForm = "STEP",
                                                                                   .ExchVersion = "AP214",
                                                                                   .ExchFormCode = "7",
                                                                                   .Font = "ASCII",
                                                                                   .FontCode = "A"}};
    // The CAD system, the contact and the receiver "Kim" all carry the number 7, so a number
    // identifies something only within its own list.
    partner.cadSystems = {CADSystem3{.Nummer = 7, .CADSys = "CATIA", .CADVersion = "V5"}};
    // numFunkt has to agree with the filled entries of Funkt: two functions here, and two "funkt"
    // elements are expected in the document.
    partner.contacts = {Ansprech3{.Nummer = 7, .Anspr = "Pat", .numFunkt = 2, .Funkt = {"Design", "Buyer"}}};
    return partner;
}

/// The own side: one department (1) with the end receiver "Lee" (1) at a plant that names replies in the header.
Absender OwnProfile() {
    Absender own;
    own.firmen.front().werke = {Plant(1, "Home", 2)};
    // This plant is number 1 as well, so a plant is identified only by firm and plant number
    // together. Lee refers to firm 1, plant 1, and must lead to "Home", not to "Other". The second
    // firm also gives the partner document its second "ownidatfirm" entry.
    own.firmen.push_back(Firma3{.Bez = "Second", .nummer = 2, .werke = {Plant(1, "Other", 0)}});
    own.departments = {ZielAbteilung{.Nummer = 1, .AbtBez = "Engineering", .names = {Receiver(1, "Lee", "LEE01")}}};
    return own;
}

// Works on profiles in memory and calls the XML functions directly, without the web server.
class EngpartXml : public test::CoreTest {};

TEST_F(EngpartXml, ProfilesBecomeTheDocumentsThePagesRead) {
    const test::TempDir folder;
    // Loading a file that does not exist yields a usable starting profile: one firm with one plant
    // named "Werk1" and no departments.
    const XmlDocument fresh = AbsenderXMLSubset(LoadEPAbsender(folder / "missing.dat"));
    EXPECT_EQ(fresh.SelectNode("/absender/anschriften/firma[@nummer='1']/bez").Text(), "Werk1");
    EXPECT_EQ(fresh.SelectNode("/absender/anschriften/firma/countwerk").Text(), "1");
    EXPECT_EQ(fresh.SelectNode("/absender/anschriften/firma/werk[@nummer='1']/bez").Text(), "Werk1");
    EXPECT_FALSE(fresh.SelectNode("/absender/abteilungen/*"));

    Empfaenger partner = PartnerProfile();
    // Replaces the builder's 2 to reach the case of the empty "zeichensatzengdat" at the end of
    // this test; the web tests keep the 2.
    partner.firmen.front().werke.front().CodeEngDatCodiert = 7;
    const Absender own = OwnProfile();
    // Has to run before plants[0] is written: PartnerProfile leaves that list alone, and the
    // matching brings it in line with the firms of the own side. Two own firms give two entries,
    // of which only the first receives an ID here.
    partner.MatchOwnSettings(own);
    partner.plants[0].partnerID = "ID-AT-1";
    const XmlDocument document = EmpfaengerXMLSubset(partner, own);
    EXPECT_EQ(document.SelectNode("/empfaenger/ownidsatpartner/ownidatfirm[1]/@firmnumber").Text(), "1");
    EXPECT_EQ(document.SelectNode("/empfaenger/ownidsatpartner/ownidatfirm[1]").Text(), "ID-AT-1");
    EXPECT_EQ(document.SelectNode("/empfaenger/ownidsatpartner/ownidatfirm[2]/@firmnumber").Text(), "2");
    // Contacts, departments and receivers are written with three digits, so 7 becomes "007", while
    // CAD systems and data formats keep the plain number. XPath compares these attributes as text,
    // so a query must use the right form.
    EXPECT_EQ(document.SelectNode("/empfaenger/ansprechpartner/partner/@nummer").Text(), "007");
    EXPECT_EQ(document.SelectNodes("/empfaenger/ansprechpartner/partner/funkt").size(), 2u);
    EXPECT_EQ(document.SelectNode("/empfaenger/cadsystems/cadsystem/@nummer").Text(), "7");
    EXPECT_EQ(document.SelectNode("//abteilung[@nummer='004']").Children().size(), 1u) << "only abtbez";
    EXPECT_EQ(document.SelectNode("//abteilung[@nummer='003']/empfaenger[@nummer='007']/dfref/@nummer").Text(), "2");
    // A character set code that the table lacks names none.
    EXPECT_TRUE(document.SelectNode("//werk/zeichensatzengdat"));
    EXPECT_EQ(document.SelectNode("//werk/zeichensatzengdat").Text(), "");
    EXPECT_EQ(document.SelectNode("//werk/forwardingtype").Text(), "3");
    EXPECT_EQ(document.SelectNode("//werk/dateikennungengdat").Text(), "CADIN");
}

/// The web server with the ENGDAT store, the shipped definitions, both profiles and a partner with ENGPART.
class EngpartWeb : public test::WebTest {
protected:
    // The order matters: definitions and services have to be in place before the module starts,
    // and the partners must exist before the profile is saved, because its file name contains the
    // key code that the partner was given.
    EngpartWeb() {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        // skip_existing keeps whatever the base fixture has already written below the root; only
        // files not yet there are copied.
        std::filesystem::copy(test::BuildDir() / "share/qx5", Root(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        RegisterEdi(GetServices());
        FilterFactory().RegisterFilter<TFilter_Convert>("TFilter_Convert");
        RegisterEngdat(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("ENGDATMAN"));
        // Both partners get the same ENGDAT and ENGPART flags, so what separates them in the tests
        // is the profile file, which only partner_ receives.
        const auto engpart = [](TOFTPPartnerEdit& partner) {
            partner.SetFlagsField(PartnerFlag::EngDatVersion, '3');
            partner.SetFlagsField(PartnerFlag::EngPartVersion, '3');
        };
        partner_ = test::AddOFTPPartner("Sheets", engpart);
        other_ = test::AddOFTPPartner("Bare", engpart);
        Absender own = OwnProfile();
        own.SaveToFile(DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"));
        Empfaenger partner = PartnerProfile();
        // The partner's profile is found by its key code, whereas the own side has one fixed file
        // name. The first web test checks both names in the "fname" attributes.
        partner.SaveToFile(DirMan().Decode("$DATA$\\Engpart\\" + partner_.keyCode + ".dat"));
    }
    // A derived destructor runs before those of its bases, so the module started in the
    // constructor is finalized while the web fixture still exists.
    ~EngpartWeb() override { OdetteInit().FinalizeModule("ENGDATMAN"); }

    /// Logged in, the partner chosen and the files uploaded; the answer of "Next" is the profile page.
    WebClient Uploaded(const test::TestPartner& partner, const std::vector<std::string>& names, RawAnswer* page = {}) {
        // The partner is chosen first because the session carries that choice into the later
        // requests. Each file then travels in a request of its own, and their order decides the
        // file numbers in the job.
        WebClient ann = LoggedIn("ann");
        ann.Post("/odette/pselect", "action=next&pid=" + partner.keyCode);
        for (const std::string& name : names) {
            // The boundary is "b": each part opens with "--b" and the body closes with "--b--",
            // all with CRLF line ends. The first part carries the action, the second the file,
            // whose content is "data of " and its name.
            const std::string body = "--b\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
                                     "--b\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"" +
                                     name + "\"\r\nContent-Type: text/plain\r\n\r\ndata of " + name + "\r\n--b--\r\n";
            EXPECT_EQ(ann.PostMultipart("/odette/tempdir", "b", body).status, 200);
        }
        const RawAnswer next = ann.Post("/odette/tempdir", "action=next");
        EXPECT_EQ(next.status, 200);
        // The pointer is null by default, for callers that do not look at the profile page.
        if (page)
            *page = next;
        return ann;
    }

    // Fetches the job anew on each call. A document read earlier does not show later posts, so
    // tests call this again after a change.
    static XmlDocument JobData(WebClient& client) {
        const RawAnswer answer = client.Get("/engpart/jobxml");
        EXPECT_EQ(answer.status, 200);
        return XmlDocument::Parse(answer.body);
    }

    // Takes a path below the partner element, which may end in an attribute: "engdat/@version"
    // reads the version, "@key" the key of the partner itself.
    static std::string Text(const XmlDocument& document, std::string_view path) {
        return document.SelectNode("/qx5/engpart/jobdata/partner/" + std::string(path)).Text();
    }

    // The cookie has the form name=value, and the value after the first "=" is the session id that
    // names the upload folder. Without a "=", find gives npos, npos + 1 wraps to 0, and the whole
    // text is taken.
    Path Uploads(const WebClient& client) const {
        const std::string cookie = client.SessionCookie();
        return SessionFolder(Root() / "webtemp", cookie.substr(cookie.find('=') + 1));
    }

    test::TestPartner partner_;
    // Has no profile file, and so stands for a partner whose receivers are unknown.
    test::TestPartner other_;
};

TEST_F(EngpartWeb, TheChosenReceiversFillTheHeaderAndTheFilesTheirDescriptions) {
    RawAnswer page;
    WebClient ann = Uploaded(partner_, {"axle.stp", "wheel.igs"}, &page);
    EXPECT_THAT(page.body, HasSubstr("Kim"));
    EXPECT_THAT(page.body, HasSubstr("Lee"));
    const XmlDocument profiles = XmlDocument::Parse(ann.Get("/engpart/engpartxml").body);
    EXPECT_FALSE(profiles.SelectNode("/qx5/engpart/absender/@ssid").Text().empty());
    EXPECT_FALSE(profiles.SelectNode("/qx5/engpart/empfaenger/@sfid").Text().empty());
    EXPECT_EQ(profiles.SelectNode("/qx5/engpart/empfaenger/@fname").Text(), partner_.keyCode + ".dat") << "no folder";
    EXPECT_EQ(profiles.SelectNode("/qx5/engpart/absender/@fname").Text(), "Engpart_own.dat");

    // The numbers are sent with three digits, as the profile documents write them: Lee in
    // department 1 as sender, Kim (7) in department 3 as receiver.
    const RawAnswer files =
        ann.Post("/engpart/engpart", "action=frmep1&nabsabt=001&nabsee=001&nempfabt=003&nempfee=007");
    ASSERT_EQ(files.status, 200) << files.body;
    EXPECT_THAT(files.body, HasSubstr("axle.stp"));
    const XmlDocument job = JobData(ann);
    EXPECT_EQ(Text(job, "engdat/@version"), "003");
    // "sde" is filled from the own receiver and its plant, "rde" from the partner's.
    EXPECT_EQ(Text(job, "engdat/sde/contact1/department1"), "Lee");
    EXPECT_EQ(Text(job, "engdat/sde/contact1/partynamecoded"), "Home");
    EXPECT_EQ(Text(job, "engdat/rde/contact1/department1"), "Kim");
    EXPECT_EQ(Text(job, "engdat/rde/contact1/department2"), "Design");
    EXPECT_EQ(Text(job, "engdat/rde/contact1/mail"), "Kim@example.com");
    EXPECT_EQ(Text(job, "engenhanced/unhreplyto"), "LEE01");
    EXPECT_EQ(Text(job, "engenhanced/unhforward"), "KIM01");
    EXPECT_EQ(Text(job, "engenhanced/userfilepart"), "KIM01");
    EXPECT_EQ(Text(job, "engenhanced/usegzip"), "true");
    EXPECT_EQ(Text(job, "engenhanced/font"), "UNOC");
    // File numbers begin at 2 and follow the order of upload, so "axle.stp" is 2 and "wheel.igs"
    // is 3.
    EXPECT_EQ(Text(job, "engdat/efc[@filesequencenumber='2']/originalfilename"), "axle.stp");
    EXPECT_EQ(Text(job, "engdat/efc[@filesequencenumber='3']/originalfilename"), "wheel.igs");

    // Only file 2 is named, but "dataformatex=true" extends the data format to the other file too.
    // The drawing number and the CAD system stay with file 2, which the empty "generatingsystem"
    // of file 3 confirms.
    ann.Post("/engpart/files?action=apply&show=3",
             "file=2&dataformat=2&dataformatex=true&drawing_number=D-1&cadsystem=7");
    XmlDocument applied = JobData(ann);
    for (const char* number : {"2", "3"}) {
        const std::string efc = std::string("engdat/efc[@filesequencenumber='") + number + "']/";
        EXPECT_EQ(Text(applied, efc + "@dataformat"), "2");
        EXPECT_EQ(Text(applied, efc + "fileformat"), "STEP");
        EXPECT_EQ(Text(applied, efc + "fileformatversion"), "AP214");
        EXPECT_EQ(Text(applied, efc + "datacodecoded"), "A");
    }
    EXPECT_EQ(Text(applied, "engdat/efc[@filesequencenumber='2']/dsd/drawingnumber"), "D-1");
    EXPECT_EQ(Text(applied, "engdat/efc[@filesequencenumber='2']/generatingsystem"), "CATIA");
    EXPECT_EQ(Text(applied, "engdat/efc[@filesequencenumber='3']/generatingsystem"), "");
    // A field sent empty clears the stored value, here "D-1". A file number that the job does not
    // have, such as 9, is answered with 422.
    ann.Post("/engpart/files?action=apply", "file=2&drawing_number=");
    EXPECT_EQ(Text(JobData(ann), "engdat/efc[@filesequencenumber='2']/dsd/drawingnumber"), "");
    EXPECT_EQ(ann.Post("/engpart/files?action=apply", "file=9&drawing_number=X").status, 422);
}

TEST_F(EngpartWeb, ARemovedFileTakesItsDescriptionAlongAndTheRestGoesAsOnePackage) {
    WebClient ann = Uploaded(partner_, {"a.stp", "b.stp", "c.stp"});
    ann.Post("/engpart/engpart", "action=frmep1&nabsabt=001&nabsee=001&nempfabt=003&nempfee=007");
    // Three uploads get the numbers 2, 3 and 4, so 4 is "c.stp".
    ann.Post("/engpart/files?action=apply", "file=4&drawing_number=C-3");
    ann.Post("/odette/tempdir", "action=delete&file=b.stp");
    // The page again: "c.stp" keeps number 4 and its drawing number.
    ann.Post("/engpart/files", "");
    const XmlDocument job = JobData(ann);
    // Selects by name because the number is what is being tested: counting afresh after the
    // removal of "b.stp" would make "c.stp" number 3.
    EXPECT_EQ(Text(job, "engdat/efc[originalfilename='c.stp']/@filesequencenumber"), "4");
    EXPECT_EQ(Text(job, "engdat/efc[originalfilename='c.stp']/dsd/drawingnumber"), "C-3");

    const RawAnswer created = ann.Post("/engpart/files", "action=create&file=2");
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_THAT(created.body, HasSubstr("alert-success"));
    std::vector<FileInfo> sent;
    // Sending goes on after the answer to the request, so the server is stepped until the outgoing
    // folder holds three entries: the message and the two files that are left. The list is read
    // anew on each pass, and sent[0] is then taken as the message.
    ASSERT_TRUE(RunUntil([&] {
        Step();
        sent = ListFolder(partner_.outDir);
        return sent.size() == 3;
    }));
    const std::string message = test::Slurp(partner_.outDir / sent[0].name);
    EXPECT_THAT(message, HasSubstr("c.stp"));
    EXPECT_THAT(message, Not(HasSubstr("b.stp")));
    EXPECT_THAT(sent[0].name, HasSubstr("KIM01")) << "the user file part names the package";
}

TEST_F(EngpartWeb, AStepOfAPageMadeForAnotherPartnerThanTheOneChosenSinceIsNotTaken) {
    RawAnswer profiles;
    WebClient ann = Uploaded(partner_, {"a.stp"}, &profiles);
    EXPECT_THAT(profiles.body, HasSubstr("name=\"pid\" value=\"" + partner_.keyCode + "\""));
    // Appended to each form below, as a page made for the first partner would send it, even after
    // the session has moved on to the second.
    const std::string page = "&pid=" + partner_.keyCode;
    ann.Post("/engpart/engpart", "action=frmep1&nabsabt=001&nabsee=001&nempfabt=003&nempfee=007" + page);
    ann.Post("/engpart/files?action=apply", "file=2&drawing_number=A-1" + page);
    // Another tab of the same browser chooses another partner and opens its page.
    ann.Post("/odette/pselect", "action=next&pid=" + other_.keyCode);
    ann.Get("/engpart/engpart");
    const RawAnswer chosen = ann.Post("/engpart/engpart", "action=frmep1&nempfabt=009" + page);
    EXPECT_THAT(chosen.body, HasSubstr("This page was made for partner \"Sheets\""));
    EXPECT_THAT(chosen.body, HasSubstr("value=\"frmep1\"")) << "the choice of receivers again, not the next step";
    const RawAnswer applied = ann.Post("/engpart/files?action=apply", "file=2&drawing_number=X-9" + page);
    EXPECT_THAT(applied.body, HasSubstr("This page was made for partner \"Sheets\""));
    // "X-9" differs from the "A-1" entered earlier, so a value from the refused step could not be
    // mistaken for the old one.
    EXPECT_NE(Text(JobData(ann), "engdat/efc[@filesequencenumber='2']/dsd/drawingnumber"), "X-9");
    const RawAnswer created = ann.Post("/engpart/files", "action=create&file=2" + page);
    EXPECT_THAT(created.body, HasSubstr("This page was made for partner \"Sheets\""));
    EXPECT_THAT(created.body, Not(HasSubstr("alert-success")));
    EXPECT_TRUE(FileExists(Uploads(ann) / "a.stp")) << "nothing was sent";
}

TEST_F(EngpartWeb, AnotherPartnerStartsAFreshJobAndAStaleOneIsRefused) {
    WebClient ann = Uploaded(partner_, {"a.stp"});
    ann.Post("/engpart/engpart", "action=frmep1&nabsabt=001&nabsee=001&nempfabt=003&nempfee=007");
    // The second partner has no profile, so its receiver "007" is unknown: its contact takes nothing from the
    // plant the sender's receiver pointed at.
    ann.Post("/odette/pselect", "action=next&pid=" + other_.keyCode);
    const XmlDocument profiles = XmlDocument::Parse(ann.Get("/engpart/engpartxml").body);
    // "Werk1" is the plant of a starting profile, as for the missing file in the first test.
    EXPECT_EQ(profiles.SelectNode("/qx5/engpart/empfaenger/anschriften/firma/werk/bez").Text(), "Werk1");
    const XmlDocument job = JobData(ann);
    EXPECT_EQ(Text(job, "@key"), other_.keyCode);
    EXPECT_EQ(Text(job, "engdat/@version"), "001") << "the own side's";
    EXPECT_EQ(Text(job, "engdat/rde/contact1/partynamecoded"), "");
    EXPECT_EQ(Text(job, "engdat/sde/contact1/partynamecoded"), "Home");

    // "/odette" now names the first partner again, and the job was made for the second.
    ann.Post("/odette/pselect", "action=next&pid=" + partner_.keyCode);
    // The job's key is that of the second partner while the session names the first, so creating
    // is refused and the upload stays in its folder.
    EXPECT_THAT(ann.Post("/engpart/files", "action=create&file=2").body, HasSubstr("Wrong partner-id"));
    EXPECT_TRUE(FileExists(Uploads(ann) / "a.stp"));

    // A second login has its own session, in which no page has made a job yet, even though the
    // user is the same.
    WebClient fresh = LoggedIn("ann");
    const RawAnswer none = fresh.Post("/engpart/files", "action=apply&file=2");
    EXPECT_EQ(none.status, 500);
    EXPECT_THAT(none.body, HasSubstr("no jobobject found"));
}

} // namespace
} // namespace qx5
