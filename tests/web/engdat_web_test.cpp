/*
 * Tests the web form that builds an ENGDAT package and the pages that show one that has arrived.
 * The usual path is: log in, choose a partner, upload files, post sections of the form and finally
 * create the job, whose files then appear in the partner's out folder. In between, the tests read
 * the session's job definition through the XML action and look into the session's upload folder,
 * so that stored data and page text are checked separately. Both hang on the session, so the steps
 * of one test must go through the same client. One test works without the server and gives
 * AddDataFileNames a parsed message directly.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "edi/register_edi.h"
#include "ediprocessing/convert_filters.h"
#include "engdat/register_engdat.h"
#include "filterengine/model/filter_factory.h"
#include "foundation/xml_helpers.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_edit.h"
#include "platform/archive/tar_writer.h"
#include "platform/compression.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "web/modules/mod_engdat.h"
#include "web/session_folders.h"
#include "web/support/web_fixture.h"
#include "web/web_settings.h"

#include <filesystem>

namespace qx5 {
namespace {

using test::RawAnswer;
using test::WebClient;
using ::testing::HasSubstr;
using ::testing::Not;

/// The web server with the ENGDAT store and the shipped definitions, and a partner whose record asks for version 2.
class EngdatWeb : public test::WebTest {
protected:
    // The function for the templates is handed on to the base fixture, which lets a derived
    // fixture replace a page before any request is made.
    explicit EngdatWeb(const std::function<void(const Path&)>& adjustTemplates = {}) : WebTest(adjustTemplates) {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        // What the base fixture has already put under the root is kept.
        std::filesystem::copy(test::BuildDir() / "share/qx5", Root(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        RegisterEdi(GetServices());
        // The package's message is written by the conversion filter of the EDI processing.
        FilterFactory().RegisterFilter<TFilter_Convert>("TFilter_Convert");
        RegisterEngdat(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("ENGDATMAN"));
        // The version stands just in the partner's record; no ENGDAT settings are stored for it.
        // The group makes the partner visible to the user "lim", which the test of the message
        // actions needs.
        engdat_ = test::AddOFTPPartner("Cad", [](TOFTPPartnerEdit& partner) {
            partner.SetFlagsField(PartnerFlag::EngDatVersion, '2');
            partner.SetUserGroups("limited");
        });
    }
    ~EngdatWeb() override { OdetteInit().FinalizeModule("ENGDATMAN"); }

    /// Logged in, the ENGDAT partner chosen and these files uploaded, the form's first page shown.
    WebClient OnTheForm(const std::vector<std::string>& names) {
        // The order is that of the pages: without a chosen partner the form answers with the
        // partner selection, and the form describes the files that are uploaded when it is
        // reached.
        WebClient ann = LoggedIn("ann");
        ann.Post("/odette/pselect", "action=next&pid=" + engdat_.keyCode);
        for (const std::string& name : names) {
            // A multipart body written by hand: the boundary is "b", lines end with CR LF, an
            // empty line parts headers from content, and the last boundary has two more dashes.
            // The content names its file, so that later tests can tell which file was sent.
            const std::string body = "--b\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\nupload\r\n"
                                     "--b\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"" +
                                     name + "\"\r\nContent-Type: text/plain\r\n\r\ndata of " + name + "\r\n--b--\r\n";
            // EXPECT and not ASSERT, because a function that returns a value cannot use the
            // latter.
            EXPECT_EQ(ann.PostMultipart("/odette/tempdir", "b", body).status, 200);
        }
        const RawAnswer form = ann.Post("/odette/tempdir", "action=next");
        EXPECT_EQ(form.status, 200);
        EXPECT_THAT(form.body, HasSubstr("/engdat/engframe"));
        return ann;
    }

    // The session's folder is named by the cookie's value, which is what follows the first equals
    // sign.
    Path Uploads(const WebClient& client) const {
        const std::string cookie = client.SessionCookie();
        return SessionFolder(Root() / "webtemp", cookie.substr(cookie.find('=') + 1));
    }

    /// The session's job definition, as the XML action gives it.
    static XmlDocument JobDefinition(WebClient& client) {
        const RawAnswer answer = client.Get("/engdat/engdatjobdefxml");
        EXPECT_EQ(answer.status, 200);
        return XmlDocument::Parse(answer.body);
    }

    // Paths are relative to the partner element of the job definition, so callers begin with
    // "engdat", "engenhanced" or "extinfo".
    static std::string Text(const XmlDocument& document, std::string_view path) {
        return document.SelectNode("/qx5/engdat/engdatjob/partner/" + std::string(path)).Text();
    }

    test::TestPartner engdat_;
};

TEST_F(EngdatWeb, TheFormNeedsAPartnerAndBuildsTheDefinitionInThePartnersVersion) {
    WebClient fresh = LoggedIn("ann");
    EXPECT_THAT(fresh.Get("/engdat/engframe").body, HasSubstr("/odette/pselect")) << "the partner selection answers";

    WebClient ann = OnTheForm({"axle.stp", "wheel.igs"});
    const XmlDocument job = JobDefinition(ann);
    // No settings are stored for the partner, yet its record says version 2.
    EXPECT_EQ(Text(job, "engdat/@version"), "2");
    // Data files are numbered from 2 in the order of their upload, because the message itself is
    // number 1 of the package.
    EXPECT_EQ(Text(job, "engdat/efc[@filesequencenumber='2']/originalfilename"), "axle.stp");
    EXPECT_EQ(Text(job, "engdat/efc[@filesequencenumber='3']/originalfilename"), "wheel.igs");
    EXPECT_FALSE(Text(job, "extinfo/receiverssid").empty());

    // "Back" keeps what was posted and leads to the upload step.
    EXPECT_THAT(ann.Post("/engdat/engframe", "action=back&savesection=details&ftx=Kept").body,
                HasSubstr("multipart/form-data"));
    EXPECT_EQ(Text(JobDefinition(ann), "engenhanced/ftx/text"), "Kept");
}

TEST_F(EngdatWeb, PostedSectionsLandInTheDefinitionAndEmptyFieldsKeepTheirText) {
    WebClient ann = OnTheForm({"a.stp", "b.stp", "c.stp"});
    // Section and block in the address choose what is shown next; savesection and saveblock in the
    // body say where the posted fields go. A field that does not belong to the saved section, here
    // partyname, is ignored.
    ann.Post("/engdat/engframe?section=sde&block=contact1",
             "savesection=details&saveblock=1&usegzip=true&ftx=Note&partyname=Ignored");
    ann.Post("/engdat/engframe?section=details", "savesection=sde&saveblock=contact1&partyname=Acme+Ltd&mail=");
    // The first post left the mail empty and this one leaves the name empty. An empty field must
    // not erase stored text, so both values are expected at the end.
    ann.Post("/engdat/engframe", "savesection=sde&saveblock=contact1&partyname=&mail=cad%40acme.example");
    // The revision is posted under one name and stored under another, below dsd. The note goes to
    // the file's own ftx, not to the one of the details section.
    ann.Post("/engdat/engframe", "savesection=efc&saveblock=3&designrevisionnumber=B7&ftx=Rev");
    // Without a block there is no contact to store to, so contact1 must keep its name.
    ann.Post("/engdat/engframe", "savesection=sde&partyname=NoBlock");
    EXPECT_THAT(ann.Get("/engdat/engframe?section=rde").body, HasSubstr("name=\"saveblock\" value=\"contact1\""))
        << "a contact section without a block shows the first contact";
    const XmlDocument job = JobDefinition(ann);
    EXPECT_EQ(Text(job, "engenhanced/usegzip"), "true");
    EXPECT_EQ(Text(job, "engenhanced/ftx/text"), "Note");
    // The single switch of the details section is written to the description of every file; three
    // uploads have the numbers 2 to 4.
    for (const char* number : {"2", "3", "4"})
        EXPECT_EQ(Text(job, std::string("engdat/efc[@filesequencenumber='") + number + "']/compression"), "gzip");
    EXPECT_EQ(Text(job, "engdat/sde/contact1/partyname"), "Acme Ltd");
    EXPECT_EQ(Text(job, "engdat/sde/contact1/mail"), "cad@acme.example");
    EXPECT_EQ(Text(job, "engdat/efc[@filesequencenumber='3']/dsd/drawingrevisionnumber"), "B7");
    EXPECT_EQ(Text(job, "engdat/efc[@filesequencenumber='3']/ftx/text"), "Rev");

    // The header's sender and receiver are chosen by name; the definition keeps the key.
    const RawAnswer details =
        ann.Post("/engdat/engframe?section=details", "savesection=details&unhsendertype=ssid&unhreceivertype=user");
    EXPECT_THAT(details.body, HasSubstr("<option value=\"ssid\" selected>Sender SSID</option>"));
    EXPECT_THAT(details.body, HasSubstr("<option value=\"user\" selected>Defined by partner</option>"));
    EXPECT_THAT(details.body, Not(HasSubstr("type=\"text\" id=\"f-unhreceivertype\""))) << "no box holds the key";
    EXPECT_EQ(Text(JobDefinition(ann), "engenhanced/unhsendertype"), "ssid");
    // Switching it off empties the compression again instead of leaving the old value.
    ann.Post("/engdat/engframe", "savesection=details&usegzip=false");
    EXPECT_EQ(Text(JobDefinition(ann), "engdat/efc[@filesequencenumber='2']/compression"), "");
    // The block of a file section must be a number, and anything else is a bad request, not a
    // message on the form.
    EXPECT_EQ(ann.Post("/engdat/engframe", "savesection=efc&saveblock=x1&fileformat=STEP").status, 400);
}

TEST_F(EngdatWeb, RefusedInputIsListedOnceTheRestStoredAndNoJobIsBuilt) {
    WebClient ann = OnTheForm({"axle.stp"});
    // The post both saves and asks for the job. The faulty date stops the job, but the valid
    // format beside it is still stored.
    const RawAnswer refused = ann.Post("/engdat/engframe?action=create",
                                       "savesection=efc&saveblock=2&datecoded=12a&fileformat=STEP&action=create");
    EXPECT_EQ(refused.status, 200);
    EXPECT_THAT(refused.body, HasSubstr("Nur Ziffern 0..9 erlaubt"));
    EXPECT_THAT(refused.body, HasSubstr("name=\"datecoded\"")) << "the file's section is shown again";
    EXPECT_THAT(refused.body, HasSubstr("value=\"12a\"")) << "with what was typed, to be corrected";
    EXPECT_EQ(Text(JobDefinition(ann), "engdat/efc/fileformat"), "STEP");
    EXPECT_TRUE(FileExists(Uploads(ann) / "axle.stp")) << "no job took the file";

    // What would become part of a package name may not carry a path, a quote or a brace.
    for (const std::string field : {"galiaprefix", "userfilepart"})
        for (const std::string value : {"..%2Fx", "a%22b", "%7Bx%7D", "a%0Ab"}) {
            SCOPED_TRACE(field + "=" + value);
            const RawAnswer answer =
                ann.Post("/engdat/engframe", "savesection=details&action=create&" + field + "=" + value);
            EXPECT_THAT(answer.body, HasSubstr("f-" + field));
            EXPECT_THAT(answer.body, HasSubstr("class=\"field invalid\""));
            // This value reads the same in HTML as it was typed, so it can be searched for
            // literally.
            if (value == "..%2Fx") {
                EXPECT_THAT(answer.body, HasSubstr("value=\"../x\"")) << "as typed";
            }
            // A refused value is shown but not stored. The rounds share one session, so a value
            // that slipped in would also disturb the later ones.
            EXPECT_EQ(Text(JobDefinition(ann), "engenhanced/" + field), "");
            EXPECT_TRUE(FileExists(Uploads(ann) / "axle.stp"));
        }
    // The reason is given in the page's language.
    ann.Get("/?lang=de");
    EXPECT_THAT(ann.Post("/engdat/engframe", "savesection=details&galiaprefix=%7Bx%7D").body,
                HasSubstr("Keine Pfadtrenner"));
}

TEST_F(EngdatWeb, AnEnvelopeWithoutItsSenderIsSaidOnTheFormInThePagesLanguage) {
    WebClient ann = OnTheForm({"axle.stp"});
    const std::string name = "Cad"; // the name, not the key code
    for (const auto& [lang, text] : {std::pair{"en", "No ENGDAT job was created: the ENGDAT settings of partner \""},
                                     std::pair{"de", "Es wurde kein ENGDAT-Auftrag angelegt: die ENGDAT-Einstellungen "
                                                     "des Partners \""}}) {
        // The sender is to be given by the user but is left empty, so the fault shows when the job
        // is created, not when a field is checked. The answer is still the form, with the reason
        // above it.
        const RawAnswer refused = ann.Post(std::string("/engdat/engframe?lang=") + lang,
                                           "savesection=details&unhsendertype=user&unhsender=&action=create");
        EXPECT_EQ(refused.status, 200) << lang;
        EXPECT_THAT(refused.body, HasSubstr(std::string(text) + name + "\"")) << refused.body;
        EXPECT_THAT(refused.body, HasSubstr("savesection")) << "the form stays";
    }
    EXPECT_FALSE(ListFolder(Uploads(ann)).empty()) << "the files wait for the next try";
}

TEST_F(EngdatWeb, CreateDropsDescriptionsOfRemovedFilesAndSendsTheRestAsOnePackage) {
    WebClient ann = OnTheForm({"axle.stp", "gone.stp", "wheel.igs"});
    // The third upload has number 4. Its format is the mark by which its description is recognised
    // after the renumbering.
    ann.Post("/engdat/engframe", "savesection=efc&saveblock=4&fileformat=IGES");
    // A file that arrives behind the form has no description.
    test::Spit(Uploads(ann) / "late.txt", "late");
    // The folder and the definition no longer match, so creating is refused until the surplus file
    // is gone.
    EXPECT_THAT(ann.Post("/engdat/engframe", "action=create").body, HasSubstr("temp-directory altered"));
    DeleteFile(Uploads(ann) / "late.txt");
    // Removed through the upload page while its description, number 3, is still in the definition.
    // Creating must drop it and move number 4 up to 3 together with its format.
    ann.Post("/odette/tempdir", "action=delete&file=gone.stp");

    const RawAnswer created = ann.Post("/engdat/engframe", "action=create");
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_THAT(created.body, HasSubstr("alert-success"));
    std::vector<FileInfo> sent;
    // The job runs in steps, so the test drives it until the message and both data files are
    // there. This must be an ASSERT, because the indexes below need three entries.
    ASSERT_TRUE(RunUntil([&] {
        Step();
        sent = ListFolder(engdat_.outDir);
        return sent.size() == 3;
    }));
    // Message, then the data files in their order: "wheel.igs" is number 3 now, and keeps its own description.
    const std::string message = test::Slurp(engdat_.outDir / sent[0].name);
    // The version from the partner's record has reached the message itself.
    EXPECT_THAT(message, HasSubstr("ENGDAT:002"));
    EXPECT_EQ(test::Slurp(engdat_.outDir / sent[1].name), "data of axle.stp");
    EXPECT_EQ(test::Slurp(engdat_.outDir / sent[2].name), "data of wheel.igs");
    EXPECT_THAT(message, HasSubstr("IGES"));
    EXPECT_THAT(message, Not(HasSubstr("gone.stp")));
    // Creating the job takes the files out of the upload folder, so they cannot be sent a second
    // time from there.
    EXPECT_TRUE(ListFolder(Uploads(ann)).empty());
}

TEST_F(EngdatWeb, AFormMadeForAnotherPartnerThanTheOneChosenSinceKeepsAndSendsNothing) {
    WebClient ann = OnTheForm({"axle.stp"});
    // The form carries its partner's key in a hidden field, which is how a later post can be
    // compared with the partner chosen in the session.
    EXPECT_THAT(ann.Get("/engdat/engframe").body, HasSubstr("name=\"pid\" value=\"" + engdat_.keyCode + "\""));
    // Another tab of the same browser chooses another partner; this tab's form still shows the first.
    ann.Post("/odette/pselect", "action=next&pid=" + first_.keyCode);
    // What the old tab's form would send along: the key of the partner it was made for.
    const std::string page = "&pid=" + engdat_.keyCode;
    const RawAnswer saved = ann.Post("/engdat/engframe", "savesection=details&ftx=Stale" + page);
    // The message names the partner of the page, not the one chosen since.
    EXPECT_THAT(saved.body, HasSubstr("This page was made for partner \"Cad\""));
    const RawAnswer created = ann.Post("/engdat/engframe", "action=create" + page);
    EXPECT_THAT(created.body, HasSubstr("This page was made for partner \"Cad\""));
    EXPECT_THAT(created.body, Not(HasSubstr("alert-success")));
    EXPECT_TRUE(FileExists(Uploads(ann) / "axle.stp")) << "nothing was sent";

    ann.Post("/odette/pselect", "action=next&pid=" + engdat_.keyCode);
    // The chosen partner is the page's again, so the definition shows whether the stale note was
    // kept.
    EXPECT_NE(Text(JobDefinition(ann), "engenhanced/ftx/text"), "Stale");
    ann.Post("/engdat/engframe", "savesection=details&ftx=Fresh" + page);
    EXPECT_EQ(Text(JobDefinition(ann), "engenhanced/ftx/text"), "Fresh") << "the page of the partner chosen";
}

/// The partner page shows what the partner details hold of the ENGDAT settings.
class EngdatPartnerDetails : public EngdatWeb {
protected:
    // Replaces the partner page by one that prints a pair of key and version in brackets for each
    // settings element. A partner whose settings were added twice would show two pairs.
    EngdatPartnerDetails()
        : EngdatWeb([](const Path& templates) {
              test::Spit(templates / "partnerdb/indir.xsl",
                         "<xsl:template match=\"/\" mode=\"page\" priority=\"1\">"
                         "<p id=\"settings\"><xsl:for-each select=\"/qx5/partnerdb/partner/partner\">"
                         "[<xsl:value-of select=\"@key\"/>:<xsl:value-of select=\"engdat/@version\"/>]"
                         "</xsl:for-each></p></xsl:template>");
          }) {}
};

TEST_F(EngdatPartnerDetails, AnEngdatPartnersDetailsCarryItsSettingsOnce) {
    WebClient ann = LoggedIn("ann");
    // The text includes both paragraph tags, so exactly one pair is allowed between them.
    EXPECT_THAT(ann.Get("/partnerdb/dir?pid=" + engdat_.keyCode).body,
                HasSubstr("<p id=\"settings\">[" + engdat_.keyCode + ":2]</p>"));
    EXPECT_THAT(ann.Get("/partnerdb/dir?pid=" + second_.keyCode).body, HasSubstr("<p id=\"settings\"></p>"))
        << "a partner without ENGDAT has none";
}

TEST(EngdatDataFileNames, EachDescriptionGetsTheNameItArrivedUnderAndItsLink) {
    const test::TempDir folder;
    // The name has 26 characters, of which the last three are the number of the file within the
    // package, 001 for the message.
    const std::string header = "ENG25012409153000012005001";
    // The first 23 characters are shared by the whole package, so file 2 is the base followed by
    // 002.
    const std::string base = header.substr(0, 23);
    const Path tar = folder / "part.tar";
    // One archive serves twice: compressed as file 2 and plain as file 12.
    WriteTarArchive(tar, {{"part.stp", test::Spit(folder / "part.stp", "solid")}});
    test::ShellOutput("gzip -c " + test::ShellQuote(tar.native()) + " > " +
                      test::ShellQuote((folder / (base + "002")).native()));
    std::filesystem::copy_file(tar, folder / (base + "012"));
    // The descriptions cover the edge cases: the compression in upper and lower case, a plain
    // archive described as gzip, a number with four digits and no file behind it, a number that is
    // a path, and no number at all.
    XmlDocument message = XmlDocument::Parse(
        "<partner><engdat>"
        "<efc><filesequencenumber>2</filesequencenumber><originalfilename>assembly</originalfilename>"
        "<compression>GZIP</compression></efc>"
        "<efc><filesequencenumber>12</filesequencenumber><originalfilename>drawing &amp; notes</originalfilename>"
        "<compression>gzip</compression></efc>"
        "<efc><filesequencenumber>1234</filesequencenumber><originalfilename>big</originalfilename>"
        "<compression/></efc>"
        "<efc><filesequencenumber>../x</filesequencenumber><originalfilename>odd</originalfilename></efc>"
        "<efc><originalfilename>none</originalfilename></efc>"
        "</engdat></partner>");
    // The link depends on whether archives get their suffix, so both forms are stated.
    struct Case {
        std::string name;
        std::string arrived; ///< empty: no file name
        std::string link;
        std::string linkWithoutTar;
    };
    const std::vector<Case> cases{
        {"assembly", base + "002", "assembly.tar", "assembly"},
        // Described as gzip, yet a plain archive: the plain test finds it.
        {"drawing & notes", base + "012", PercentEncode("drawing & notes.tar"), PercentEncode("drawing & notes")},
        // Above 999 the number takes four places, so the name keeps its length.
        {"big", header.substr(0, 22) + "1234", "big", "big"},
        {"odd", "", "odd", "odd"},
        {"none", "", "none", "none"},
    };
    for (const bool addTar : {true, false}) {
        // Each round starts from a fresh clone, so attributes written in the first cannot pass for
        // results of the second.
        const XmlDocument copy = message.Clone();
        AddDataFileNames(copy.Root(), header, "outb", folder.Get(), addTar);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (addTar ? " with tar" : ""));
            const XmlNode efc = copy.SelectNode("//efc[originalfilename=" + XPathLiteral(c.name) + "]");
            // Where the number is missing or is not a number, no file name may be formed. An
            // absent attribute counts as empty here, while the location and the link are still
            // expected.
            EXPECT_EQ(efc.Attribute("engdatfilename").value_or(""), c.arrived);
            EXPECT_EQ(GetAttribute("loc", efc), "outb");
            EXPECT_EQ(GetAttribute("engdatlink", efc), addTar ? c.link : c.linkWithoutTar);
        }
    }
    const XmlDocument shortName = message.Clone();
    // A header too short to cut 23 characters from: nothing is taken over from it and just the
    // padded number remains.
    AddDataFileNames(shortName.Root(), "E1", "in", folder.Get(), false);
    EXPECT_EQ(GetAttribute("engdatfilename", shortName.SelectNode("//efc")), "002");
}

TEST_F(EngdatWeb, APackageBuiltHereIsShownWhereItArrives) {
    WebClient ann = OnTheForm({"assembly", "drawing & notes.igs"});
    WriteTarArchive(Root() / "part.tar", {{"part.stp", test::Spit(Root() / "part.stp", "solid")}});
    // Replaces the uploaded text by an archive under the same name. The name has no extension, so
    // only the content can tell that it is an archive.
    std::filesystem::copy_file(Root() / "part.tar", Uploads(ann) / "assembly",
                               std::filesystem::copy_options::overwrite_existing);
    // With compression on, the archive travels as gzip, so it has to be recognised through the
    // compression.
    ann.Post("/engdat/engframe", "savesection=details&usegzip=true");
    ASSERT_EQ(ann.Post("/engdat/engframe", "action=create").status, 200);
    std::vector<FileInfo> sent;
    // The names sort by their number, so the first entry is the message and the data files follow
    // in upload order.
    ASSERT_TRUE(RunUntil([&] {
        Step();
        sent = ListFolder(engdat_.outDir);
        return sent.size() == 3;
    }));
    // As the partner would have received it.
    for (const FileInfo& file : sent)
        MoveFile(engdat_.outDir / file.name, engdat_.inDir / file.name);
    const std::string header = sent[0].name;
    // The link stands in HTML, so its ampersands are escaped.
    EXPECT_THAT(ann.Get("/partnerdb/dir?pid=" + engdat_.keyCode).body,
                HasSubstr("/engdat/evalengdat?pid=" + engdat_.keyCode + "&amp;loc=in&amp;file=" + header))
        << "the partner's files lead to the package";
    // Set just before the package is shown, as it concerns the links and not the building.
    Settings().Set(kHttpAddTar, true);
    const RawAnswer page = ann.Get("/engdat/evalengdat?pid=" + engdat_.keyCode + "&file=" + header);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_THAT(page.body, HasSubstr("drawing &amp; notes.igs"));
    EXPECT_THAT(page.body, HasSubstr("file=" + sent[2].name));

    const XmlDocument xml =
        XmlDocument::Parse(ann.Get("/engdat/evalengdatxml?pid=" + engdat_.keyCode + "&file=" + header +
                                   "&indir=" + PercentEncode(engdat_.inDir.native()))
                               .body);
    const auto efc = [&](std::string_view name) {
        return xml.SelectNode("//efc[originalfilename=" + XPathLiteral(name) + "]");
    };
    EXPECT_EQ(GetAttribute("engdatfilename", efc("assembly")), sent[1].name);
    // The archive gets the suffix; the other file, which is plain text, keeps its name.
    EXPECT_EQ(GetAttribute("engdatlink", efc("assembly")), "assembly.tar");
    EXPECT_EQ(GetAttribute("engdatlink", efc("drawing & notes.igs")), PercentEncode("drawing & notes.igs"));
}

TEST_F(EngdatWeb, TheMessageActionsKeepToTheUsersPartnersAndFolders) {
    const std::string header = "ENG25012409153000012002001";
    // The file lies in both partners' folders under the same name, so a refusal below cannot come
    // from a missing file.
    test::Spit(engdat_.inDir / header, "no message");
    test::Spit(second_.inDir / header, "no message");
    WebClient lim = LoggedIn("lim");
    const std::string inDir = "&indir=" + PercentEncode(engdat_.inDir.native());
    // "lim" sees only the partners of its group: "Second" is another's.
    EXPECT_EQ(lim.Get("/engdat/evalengdatxml?pid=" + second_.keyCode + "&file=" + header +
                      "&indir=" + PercentEncode(second_.inDir.native()))
                  .status,
              422);
    EXPECT_EQ(lim.Get("/engdat/evalengdat?pid=" + second_.keyCode + "&file=" + header).status, 422);
    // The partner is permitted here, but the name leads out of the folder.
    EXPECT_EQ(lim.Get("/engdat/evalengdatxml?pid=" + engdat_.keyCode + "&file=..%2F" + header + inDir).status, 422);
    // Partner and file name are permitted, but the folder belongs to the other partner; the folder
    // given must fit the partner.
    EXPECT_EQ(lim.Get("/engdat/evalengdatxml?pid=" + engdat_.keyCode + "&file=" + header +
                      "&indir=" + PercentEncode(second_.inDir.native()))
                  .status,
              422);
    // A permitted request for a file that does not exist is told apart from a refused one.
    EXPECT_EQ(lim.Get("/engdat/evalengdat?pid=" + engdat_.keyCode + "&file=ENGMISSING").status, 404);
    // With everything permitted the file is opened, and its content is not a message: the error
    // comes from the import, which also shows that the refusals above came earlier.
    const RawAnswer unknown = lim.Get("/engdat/evalengdat?pid=" + engdat_.keyCode + "&file=" + header);
    EXPECT_EQ(unknown.status, 500);
    EXPECT_THAT(unknown.body, HasSubstr("Message import failed. Unknown or corrupted message format."));
}

} // namespace
} // namespace qx5
