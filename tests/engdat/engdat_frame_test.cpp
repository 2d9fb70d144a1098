/*
 * Tests the XML frame that describes an ENGDAT transmission: the two parties, the files and the
 * settings for building the message. Parties and File supply a valid set of input, and each test
 * changes the few fields it is about before it builds a frame with DoFilesFrame or DoEngpartFrame.
 * Results are read back by XPath. One test also hands the frame to TEngDatSetSending, to show that
 * the reading side understands what was written.
 */
#include "engdat/engdat_frame.h"
#include "engdat/engdat_set_sending.h"
#include "platform/error.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

// The padded identifiers let the tests see that blanks are trimmed. The own side's forwarding
// value 2 leads to a unhreplyto element, while the partner has no forwarding set, so unhforward is
// absent until a test asks for it.
TEngFrameParties Parties() {
    TEngFrameParties parties{
        .keyCode = "P1", .ownOdetteId = " O0013OWN ", .partnerSSID = "O0013SSID  ", .partnerSFID = "O0013SFID"};
    parties.own.plant = {.bez = "OWN", .firma = "Own Works", .werk = "Plant 1", .land = "DE", .forwarding = 2};
    parties.own.contact = {.department1 = "Design", .mail = "cad@own.example"};
    parties.own.internalId = "L-1";
    parties.own.addressCode = "OA1";
    parties.partner.plant = {
        .firma = "Partner Ltd", .verEngDat = "2", .codeEngDatCodiert = 2, .engDatName = "12", .partnerNr = "4711"};
    parties.partner.contact = {.department1 = "Tooling", .department2 = "Anna"};
    parties.partner.addressCode = "PA9";
    return parties;
}

// The descriptions are split so that a blank falls at the end of the first half or the start of
// the second. They are joined without a separator, so trimming a half would give "Assemblyof the
// axle".
TEngFrameFile File(std::string name, std::string compression = {}) {
    TEngFrameFile file{.physicalFileName = std::move(name)};
    file.description.Set(EngFileInfo::DFKlar, "STEP");
    file.description.Set(EngFileInfo::Descr1, "Assembly ");
    file.description.Set(EngFileInfo::Descr2, "of the axle");
    file.description.Set(EngFileInfo::DDescr1, "Front");
    file.description.Set(EngFileInfo::DDescr2, " view");
    file.description.Set(EngFileInfo::Kompr, std::move(compression));
    return file;
}

std::string Text(const XmlDocument& document, std::string_view path) {
    return document.SelectNode(path).Text();
}

TEST(EngdatFrame, DescribesBothSidesAndEachFileThatIsNoPackage) {
    const std::string package(23, '0');
    // A package name is "ENG" and exactly 23 digits. The second file is one and is left out,
    // whereas the names with 22 and 24 digits are ordinary files.
    const auto document =
        MakeEngDATFrame::DoFilesFrame(Parties(), {File("axle.stp"), File("ENG" + package),
                                                  File("ENG" + package.substr(1)), File("ENG" + package + "7")});
    ASSERT_TRUE(document);
    std::vector<std::string> children;
    for (const XmlNode child : document->Root().Elements())
        children.push_back(child.Name());
    EXPECT_THAT(children, ElementsAre("extinfo", "engdat", "engenhanced"));
    EXPECT_EQ(Text(*document, "/partner/@key"), "P1");
    EXPECT_EQ(Text(*document, "/partner/extinfo/senderssid"), "O0013OWN");
    EXPECT_EQ(Text(*document, "/partner/extinfo/receiverssid"), "O0013SSID");
    EXPECT_EQ(Text(*document, "/partner/engdat/@version"), "2");
    EXPECT_EQ(Text(*document, "/partner/engdat/sde/contact1/internalid"), "L-1");
    EXPECT_EQ(Text(*document, "/partner/engdat/rde/contact1/department2"), "Anna");
    EXPECT_TRUE(document->SelectNode("/partner/engdat/rde/contact1/addressline4")) << "empty fields are written";
    std::vector<std::string> files;
    for (const XmlNode efc : document->SelectNodes("/partner/engdat/efc"))
        files.push_back(efc.Attribute("filesequencenumber").value_or("") + " " + efc.Child("originalfilename").Text());
    // Sequence numbers start at 2 and are given to the files that remain, so the skipped package
    // leaves no gap.
    EXPECT_THAT(files, ElementsAre("2 axle.stp", "3 ENG" + package.substr(1), "4 ENG" + package + "7"));
    EXPECT_EQ(Text(*document, "/partner/engdat/efc[1]/datatype"), "Assembly of the axle");
    EXPECT_EQ(Text(*document, "/partner/engdat/efc[1]/dsd/drawingdescription"), "Front view");
    EXPECT_EQ(Text(*document, "/partner/engenhanced/font"), "UNOC");
    EXPECT_EQ(Text(*document, "/partner/engenhanced/unhreplyto"), "OA1");
    EXPECT_FALSE(document->SelectNode("/partner/engenhanced/unhforward"));
    EXPECT_EQ(Text(*document, "/partner/engenhanced/userfilepart"), "12");
    EXPECT_FALSE(document->SelectNode("//usegzip"));

    // With nothing but a package in the list, no document is returned at all, and callers have to
    // test the result.
    EXPECT_FALSE(MakeEngDATFrame::DoFilesFrame(Parties(), {File("ENG" + package)})) << "no file, no job";
}

TEST(EngdatFrame, TheVersionFallsBackToTheOwnPlantsAndMustReadOneToThree) {
    // Each row holds the partner's value, the own value and the expected version, where an empty
    // expectation means an exception. The partner's value wins if it is filled, the own one comes
    // next, and "1" is used if both are empty. Leading zeros are dropped, so "002" gives "2". A
    // filled but bad partner value such as "4" is an error and does not fall back.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"", "3", "3"}, {"", "", "1"},    {"1", "3", "1"},  {"4", "", ""},   {"", "x", ""},
        {"1'", "", ""}, {"002", "", "2"}, {"", "003", "3"}, {"000", "", ""}, {"0", "", ""}};
    for (const auto& [partner, own, expected] : cases) {
        TEngFrameParties parties = Parties();
        parties.partner.plant.verEngDat = partner;
        parties.own.plant.verEngDat = own;
        if (expected.empty()) {
            EXPECT_THROW(MakeEngDATFrame::DoEngpartFrame(parties), EConvertError) << partner << own;
            continue;
        }
        EXPECT_EQ(Text(MakeEngDATFrame::DoEngpartFrame(parties), "/partner/engdat/@version"), expected)
            << partner << own;
    }
}

TEST(EngdatFrame, ForwardingByAddressCode) {
    TEngFrameParties parties = Parties();
    // Swaps the roles of the fixture: the partner's 3 writes its address code as unhforward, and
    // the own side's 1 writes no unhreplyto. The address code also takes the place of the
    // engDatName "12" in userfilepart.
    parties.partner.plant.forwarding = 3;
    parties.own.plant.forwarding = 1;
    const XmlDocument document = MakeEngDATFrame::DoEngpartFrame(parties);
    EXPECT_EQ(Text(document, "/partner/engenhanced/unhforward"), "PA9");
    EXPECT_EQ(Text(document, "/partner/engenhanced/userfilepart"), "PA9");
    EXPECT_FALSE(document.SelectNode("/partner/engenhanced/unhreplyto"));
    // The Engpart frame takes no file list; its one file entry has a fixed name and status, and is
    // numbered 2 like the first entry of a files frame.
    EXPECT_EQ(Text(document, "/partner/engdat/efc/@filesequencenumber"), "2");
    EXPECT_EQ(Text(document, "/partner/engdat/efc/originalfilename"), "~Engpart");
    EXPECT_EQ(Text(document, "/partner/engdat/efc/filestatus"), "ENGPART");
}

TEST(EngdatFrame, OneGZipFileCompressesThePackageAndSaysSoForEveryFile) {
    const auto document =
        MakeEngDATFrame::DoFilesFrame(Parties(), {File("a.stp"), File("b.stp", " OdZip001 "), File("c.stp", "zip")});
    ASSERT_TRUE(document);
    for (const XmlNode compression : document->SelectNodes("/partner/engdat/efc/compression"))
        EXPECT_EQ(compression.Text(), "OdZip001");
    // The set takes a shared document, so it gets a clone and the frame under test stays as it was
    // built.
    auto shared = std::make_shared<XmlDocument>(document->Clone());
    TEngDatSetSending set(shared, "", TEngDatVersion::V2Type);
    EXPECT_TRUE(set.Enhanced().UseGZip()) << "the building compresses only on \"true\"";
}

TEST(EngdatFrame, NamePartsThatAFileNameCannotHoldAreRefused) {
    // The length 4 keeps the zero character in the last string; from the bare literal the string
    // would end before it.
    const std::vector<std::string> bad{"a/b", "a\\b", "O'Neil", "\"x\"", "line\nbreak", std::string("nul\0", 4)};
    for (const std::string& code : bad) {
        // Each case starts from fresh parties, so a refusal can come from just the one field that
        // was changed.
        TEngFrameParties own = Parties();
        own.own.addressCode = code;
        EXPECT_THROW(MakeEngDATFrame::DoEngpartFrame(own), EConvertError) << code;
        TEngFrameParties partner = Parties();
        partner.partner.addressCode = code;
        EXPECT_THROW(MakeEngDATFrame::DoEngpartFrame(partner), EConvertError) << code;
        TEngFrameParties named = Parties();
        named.partner.plant.engDatName = code;
        EXPECT_THROW(MakeEngDATFrame::DoFilesFrame(named, {File("a.stp")}), EConvertError) << code;
    }
    TEngFrameParties fine = Parties();
    // Blanks, hyphens and umlauts are allowed, so the check must not be narrowed to plain letters
    // and digits.
    fine.partner.addressCode = "Werk 2-Süd";
    EXPECT_NO_THROW(MakeEngDATFrame::DoEngpartFrame(fine));
}

} // namespace
} // namespace qx5::test
