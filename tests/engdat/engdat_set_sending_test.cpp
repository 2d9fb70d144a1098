/*
 * Runs TEngDatSetSending against small partner documents and checks both directions: what the
 * setters leave in the XML and what the getters read from given markup. A test builds its document
 * with Job, wraps it in a set for one version and works through SDE, RDE, Enhanced or GetEFC. The
 * set writes into the very document it was given, so Markup shows a change without a save call in
 * between. The tests share no state.
 */
#include "engdat/engdat_set_sending.h"
#include "foundation/text.h"
#include "platform/error.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::shared_ptr<XmlDocument> Job(std::string_view xml) {
    return std::make_shared<XmlDocument>(XmlDocument::Parse(xml));
}

std::string Markup(const XmlDocument& document) {
    return document.Root().ToXml();
}

TEST(EngDatVersions, FlagCharacters) {
    // '0' is a state of its own, while a digit past '3', a blank or a letter gives VUnknown
    // instead of an exception.
    const std::vector<std::pair<char, TEngDatVersion>> cases{
        {'0', TEngDatVersion::EngDatNotActive}, {'1', TEngDatVersion::V1Type},   {'2', TEngDatVersion::V2Type},
        {'3', TEngDatVersion::V3Type},          {'4', TEngDatVersion::VUnknown}, {' ', TEngDatVersion::VUnknown},
        {'x', TEngDatVersion::VUnknown}};
    for (const auto& [flag, version] : cases)
        EXPECT_EQ(getEngDatVersionType(flag), version) << flag;
}

TEST(EngDatSendSet, FieldsGoToTheVersionsElementsAndTheKeyComesFromTheRoot) {
    // The document starts with nothing but its root, so the engdat, engenhanced and efc elements
    // found below must have been created by the setters.
    const auto job = Job("<partner key='P1'/>");
    TEngDatSetSending set(job, "", TEngDatVersion::V2Type);
    EXPECT_EQ(set.Key(), "P1");
    set.SDE().SetField(0, "Acme & Sons");
    set.RDE().SetField(15, "cad@partner.example");
    set.Enhanced().SetUseGZip(true);
    set.GetEFC(2).SetOriginalFilename("part.stp");
    const std::string xml = Markup(*job);
    EXPECT_THAT(xml, HasSubstr("<engdat version=\"2\"><sde><contact1><partyname>Acme &amp; Sons</partyname>"));
    EXPECT_THAT(xml, HasSubstr("<rde><contact1><mail>cad@partner.example</mail>"));
    EXPECT_THAT(xml, HasSubstr("<engenhanced><usegzip>true</usegzip></engenhanced>"));
    EXPECT_THAT(xml, HasSubstr("<efc filesequencenumber=\"2\"><originalfilename>part.stp</originalfilename>"));
}

TEST(EngDatSendSet, SequenceNumbersBelowTwoAddressTheFirstFile) {
    // The first efc carries number 7, so position and number disagree: 0 and 1 return it by
    // position, while 2 is looked up by its number.
    const auto job = Job("<partner key='P1'><engdat version='1'>"
                         "<efc filesequencenumber='7'><originalfilename>first</originalfilename></efc>"
                         "<efc filesequencenumber='2'><originalfilename>second</originalfilename></efc>"
                         "</engdat></partner>");
    TEngDatSetSending set(job, "P1", TEngDatVersion::V1Type);
    for (const int number : {0, 1})
        EXPECT_EQ(set.GetEFC(number).OriginalFilename(), "first") << number;
    EXPECT_EQ(set.GetEFC(2).OriginalFilename(), "second");
    EXPECT_EQ(set.GetEFC(3).OriginalFilename(), "");
}

TEST(EngDatSendSet, EachVersionReadsOnlyItsContactFields) {
    const auto fields = [](char digit, TEngDatVersion version) {
        const std::string xml = std::string("<partner key='P1'><engdat version='") + digit +
                                "'><sde><contact1><partynamecoded>CODE</partynamecoded><telex>TLX</telex>"
                                "<personalrouting>ROUTE</personalrouting><contactsurename>Meier</contactsurename>"
                                "</contact1></sde></engdat></partner>";
        TEngDatSetSending set(Job(xml), "", version);
        // Indexes 1, 12, 16 and 17 are partynamecoded, telex, personalrouting and contactsurename.
        // The markup holds all four in each call, so a blank means the version does not read that
        // field: version 2 adds 16 to version 1's pair, version 3 drops 1 and 12 and adds 17.
        return std::vector<std::string>{set.SDE().GetField(1), set.SDE().GetField(12), set.SDE().GetField(16),
                                        set.SDE().GetField(17)};
    };
    EXPECT_EQ(fields('1', TEngDatVersion::V1Type), (std::vector<std::string>{"CODE", "TLX", "", ""}));
    EXPECT_EQ(fields('2', TEngDatVersion::V2Type), (std::vector<std::string>{"CODE", "TLX", "ROUTE", ""}));
    EXPECT_EQ(fields('3', TEngDatVersion::V3Type), (std::vector<std::string>{"", "", "ROUTE", "Meier"}));
}

TEST(EngDatSendSet, AVersionOneReloadKeepsWhatItDoesNotRead) {
    const auto job = Job("<partner key='P1'><engdat version='1'><sde><contact1>"
                         "<personalrouting>ROUTE</personalrouting></contact1></sde></engdat></partner>");
    TEngDatSetSending set(job, "", TEngDatVersion::V1Type);
    set.SDE().SetDefault(",,,,,,,,,,,,,,,,Routing,Meier,Anna");
    // The sixteen leading commas put Routing in field 16. The document holds ROUTE for it, but
    // version 1 does not read that element, so the reload neither takes its value nor blanks the
    // field.
    set.UpdateFields();
    EXPECT_EQ(set.SDE().GetField(16), "Routing");
    EXPECT_EQ(set.SDE().GetField(18), "Anna");
}

TEST(EngDatSendSet, AnEmptyValueClearsAnElementAndCreatesNone) {
    const auto job = Job("<partner key='P1'><engdat version='3'><sde><contact1><fax>123</fax></contact1></sde>"
                         "</engdat><engenhanced><usegzip>true</usegzip><usegalia>true</usegalia></engenhanced>"
                         "</partner>");
    TEngDatSetSending set(job, "", TEngDatVersion::V3Type);
    ASSERT_TRUE(set.Enhanced().UseGZip());
    set.Enhanced().SetUseGZip(false);
    // The fax element exists and is emptied; the rde and efc writes below have no element to clear
    // and must not leave bare parents behind.
    set.SDE().SetField(13, "");
    set.RDE().SetField(0, "");
    set.GetEFC(2).SetField(13, "");
    const std::string xml = Markup(*job);
    // Switching the flag off empties its element and does not write the word false; a second set
    // on the same document reads that as off.
    EXPECT_THAT(xml, HasSubstr("<usegzip/>"));
    EXPECT_THAT(xml, HasSubstr("<usegalia>true</usegalia>"));
    EXPECT_THAT(xml, HasSubstr("<fax/>"));
    EXPECT_THAT(xml, Not(HasSubstr("<rde>")));
    EXPECT_THAT(xml, Not(HasSubstr("<efc")));
    TEngDatSetSending again(job, "", TEngDatVersion::V3Type);
    EXPECT_FALSE(again.Enhanced().UseGZip());
    EXPECT_TRUE(again.Enhanced().UseGalia());
}

TEST(EngDatSendSet, CommaListsQuoteWhatNeedsItAndFitTheFields) {
    const auto job = Job("<partner key='P1'/>");
    TEngDatSetSending set(job, "", TEngDatVersion::V2Type);
    // Outside quotes a blank separates entries just like a comma, so Werk 1 fills fields 2 and 3
    // and the last text lands in field 4. Doubled quotes inside a quoted entry stand for one.
    set.SDE().SetAsString("\"Acme, Inc.\",,Werk 1,\"Say \"\"hi\"\"\"");
    EXPECT_EQ(set.SDE().GetField(0), "Acme, Inc.");
    EXPECT_EQ(set.SDE().GetField(1), "");
    EXPECT_EQ(set.SDE().GetField(2), "Werk");
    EXPECT_EQ(set.SDE().GetField(3), "1");
    EXPECT_EQ(set.SDE().GetField(4), "Say \"hi\"");
    const std::string list = set.SDE().GetAsString();
    EXPECT_TRUE(list.starts_with("\"Acme, Inc.\",,Werk,1,\"Say \"\"hi\"\"\",")) << list;

    // A round trip keeps every field, blanks and quotes included.
    TEngDatSetSending other(Job("<partner key='P2'/>"), "", TEngDatVersion::V2Type);
    other.SDE().SetField(18, "last");
    other.SDE().SetField(6, "id with blanks");
    const std::string full = other.SDE().GetAsString();
    set.SDE().SetAsString(full);
    EXPECT_EQ(set.SDE().Items(), other.SDE().Items());
    EXPECT_EQ(set.SDE().GetField(0), "") << "a short list clears the fields after it";

    // One entry too many is refused before anything is written.
    const std::string before = Markup(*job);
    // The letters a to o make fifteen entries, and full already has one for each contact field.
    // Document and fields in memory are checked separately, because a partial write could show in
    // either.
    EXPECT_THROW(set.Enhanced().SetAsString("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o"), EConvertError);
    EXPECT_THROW(set.SDE().SetDefault(full + ",x"), EConvertError);
    EXPECT_EQ(Markup(*job), before);
    EXPECT_EQ(set.Enhanced().GetField(0), "");
    EXPECT_EQ(set.SDE().GetField(18), "last");
}

TEST(EngDatSendSet, FlagsAndHeaderTypesReadOnlyTheirOwnWords) {
    // The words are matched in lower case only: TRUE does not count as set and SSID falls back to
    // sndUser, whereas sfid is recognised.
    const auto job = Job("<partner key='P1'><engenhanced><usegalia>TRUE</usegalia>"
                         "<unhsendertype>SSID</unhsendertype><unhreceivertype>sfid</unhreceivertype>"
                         "</engenhanced></partner>");
    TEngDatSetSending set(job, "", TEngDatVersion::V1Type);
    auto& enhanced = dynamic_cast<TEngDatEnhancedV1V2&>(set.Enhanced());
    EXPECT_FALSE(enhanced.UseGalia());
    EXPECT_EQ(enhanced.UNHSenderType(), TUNHSenderType::sndUser);
    EXPECT_EQ(enhanced.UNHReceiverType(), TUNHReceiverType::rcvSFID);
    enhanced.SetUNHSenderType(TUNHSenderType::sndSSID);
    enhanced.SetUNHReceiverType(TUNHReceiverType::rcvSSID);
    EXPECT_THAT(Markup(*job), HasSubstr("<unhsendertype>ssid</unhsendertype>"));
    EXPECT_THAT(Markup(*job), HasSubstr("<unhreceivertype>ssid</unhreceivertype>"));
}

TEST(EngDatSendSet, AVersionChangeKeepsTheFieldsInMemory) {
    TEngDatSetSending set(Job("<partner key='P1'/>"), "", TEngDatVersion::VUnknown);
    EXPECT_NE(dynamic_cast<TEngdatContactV1*>(&set.SDE()), nullptr) << "unknown versions read as version 1";
    set.SDE().SetDefault("Acme");
    TEngdatContact* before = &set.SDE();
    // Setting the version it already has keeps the contact object, so a pointer or reference taken
    // earlier stays usable.
    set.SetVersion(TEngDatVersion::VUnknown);
    EXPECT_EQ(&set.SDE(), before);
    set.SetVersion(TEngDatVersion::V3Type);
    EXPECT_NE(dynamic_cast<TEngdatContactV3*>(&set.SDE()), nullptr);
    EXPECT_EQ(set.SDE().GetField(0), "Acme");
    EXPECT_EQ(set.Version(), TEngDatVersion::V3Type);
    // Unknown and not active take different paths: the constructor maps VUnknown to the version 1
    // contact, while a change to EngDatNotActive gives the version 3 classes.
    set.SetVersion(TEngDatVersion::EngDatNotActive);
    EXPECT_NE(dynamic_cast<TEngDatEnhancedV3*>(&set.Enhanced()), nullptr) << "a change to 0 reads as version 3";
}

} // namespace
} // namespace qx5::test
