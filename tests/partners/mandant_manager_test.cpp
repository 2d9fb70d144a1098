/*
 * Loads, changes and saves the list of own IDs, from the XML file and from the older binary one.
 * The tests reload after saving, so what they check has passed through the file. Numbers must stay
 * the same across a save, and unreadable input must not be lost.
 */
#include "partners/mandant_manager.h"

#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "platform/files.h"

namespace qx5 {
namespace {

using namespace std::string_literals;

class OwnIds : public test::CoreTest {
protected:
    OwnIds() { RegisterPartners(GetServices()); }
};

TEST_F(OwnIds, KeepTheirNumbersAndHandWrittenOverrides) {
    PutFile(kMandantFile, R"(<multimandant xmlns:x="http://www.odette.org/OFTPCommunicationSetup/1.1"><stations>
        <mandant mandantid="0"><sxid>IGNORED</sxid><hostname>main</hostname>
          <StationInformation><Name>Head office</Name></StationInformation></mandant>
        <mandant mandantid="1"><sxid>O1</sxid></mandant>
        <mandant mandantid="4"><sxid>O4</sxid><x:InboundFileSettings><x:FileSignature usage="required"/>
          <x:FileEncryption usage="optional"/><x:FileCompression usage="forbidden"/>
          <x:EERPSignature usage="preferred"/></x:InboundFileSettings></mandant>
        <mandant mandantid="9"><sxid>O4</sxid></mandant>
        <mandant><sxid>O7</sxid></mandant></stations></multimandant>)");
    TMandantManager& ids = MandantManager();
    ids.LoadList();
    // Kept are 0, 1 and 4. The entry 9 repeats the ID of 4, and the last entry has no number.
    EXPECT_EQ(ids.GetCount(), 3);
    // Trailing blanks do not make a new ID, so the existing number comes back. The next new ID
    // gets 5, one past the highest number kept, not the free 2.
    EXPECT_EQ(ids.AddNewID("O4  "), 4);
    EXPECT_EQ(ids.AddNewID("O5"), 5);
    ids.Update({.manIdx = 1, .markedForDelete = true});
    ids.SaveListAsXML();

    ids.LoadList();
    // With 1 deleted the list is 0, 4, 5, so number 4 sits at index 1.
    EXPECT_EQ(ids.IndexOf(4), 1);
    EXPECT_EQ(ids.FindID("O5"), 5);
    EXPECT_EQ(ids.FindID("O1"), std::nullopt);
    EXPECT_EQ(ids.GetMandant(5).sxID.size(), 25u);
    // A deleted number yields the default ID instead of an error.
    EXPECT_EQ(ids.GetMandant(1).sxID, ids.GetDefaultID());
    EXPECT_EQ(ids.GetMandant(0).stationInfo.value().stationName, "Head office");
    EXPECT_EQ(ids.GetMandant(4).GetInboundOverrides().value().sign, TOFTPUsageCode::ouRequired);
    EXPECT_FALSE(ids.GetMandant(4).GetOutboundOverrides());
}

TEST_F(OwnIds, ADamagedFileOutlivesTheNextSave) {
    const Path file = PutFile(kMandantFile, "<multimandant><stations>");
    EXPECT_THAT([] { MandantManager().LoadList(); },
                testing::ThrowsMessage<Exception>(testing::StartsWith("XML parse error in line 1")));
    // Saving after the failed load must first put the unreadable content aside.
    MandantManager().SaveListAsXML();
    EXPECT_EQ(test::Slurp(file.native() + ".damaged"), "<multimandant><stations>");
}

TEST_F(OwnIds, TheOlderFileIsConvertedEvenWhenCut) {
    // The s suffix keeps the zero bytes, at which a plain literal would end. The entry has number
    // 3 and an ID filled to 25 characters; the trailing "cut" is an incomplete rest that must not
    // prevent the conversion.
    const Path old = PutFile("$PREF$\\Mandant.lst", "MM01\xFF\0\0\0\x03\0\0\0"s + FitString("O0013OLD", 25) + "cut");
    MandantManager().LoadList();
    EXPECT_FALSE(FileExists(old));
    EXPECT_TRUE(FileExists(old.parent_path() / "MandantObsolete.lst"));
    // The older file has been renamed by now, so this load depends on the converted list.
    MandantManager().LoadList();
    EXPECT_EQ(MandantManager().GetCount(), 2);
    EXPECT_EQ(MandantManager().FindID("O0013OLD"), 3);
}

} // namespace
} // namespace qx5
