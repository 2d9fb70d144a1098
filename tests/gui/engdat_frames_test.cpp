/*
 * Shows partner settings from an ENGDAT store in the edit frame and checks what the controls
 * display and what is written back. A TEngdatManager reads the file and creates a set for a
 * partner and a version; SetEngDatSet fills the frame from it. Saving takes two steps in a fixed
 * order: the frame's SaveData puts the edits into the set, then the manager's SaveData writes the
 * file. The frame works on a set that the test owns, so it is given nullptr before that set goes
 * away.
 */
#include "engdat/engdat_manager.h"
#include "gui/engdat/engdat_edit_frame.h"
#include "gui/engdat/engdat_files_frame.h"
#include "gui/support/gui_fixture.h"
#include "platform/file_stream.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Three partners as operators keep them, and one that takes part in no exchange. P2 has no sender of its own and
// shows the own default one; P3's user part is shorter than the edit shows it.
constexpr std::string_view kStore =
    "<partnerdb>"
    "<partner key='SELF'><Default>\"Own Ltd\",,\"Main Road 1\"</Default></partner>"
    "<partner key='P1'><engdat version='1'>"
    "<sde><contact1><partyname>Sender One</partyname><telex>TX1</telex></contact1></sde>"
    "<rde><contact1><partyname>Receiver One</partyname><mail>cad@one.example</mail></contact1></rde>"
    "<efc><fileformat>STEP</fileformat><datatype>Body in white</datatype></efc></engdat>"
    "<engenhanced><font>UNOC</font><unhreceivertype>ssid</unhreceivertype><unhsendertype>user</unhsendertype>"
    "<unhsender>SND1</unhsender><usegalia>true</usegalia><galiaprefix>GX</galiaprefix>"
    "<galiacounter>41</galiacounter><usegzip>true</usegzip></engenhanced></partner>"
    "<partner key='P2'><engdat version='2'>"
    "<rde><contact1><partyname>Receiver Two</partyname><personalrouting>R-77</personalrouting></contact1></rde>"
    "</engdat><engenhanced><font>UNOA</font><unhreceivertype>user</unhreceivertype><unhreceiver>RCV2</unhreceiver>"
    "<userfilepart>ABCDE</userfilepart></engenhanced></partner>"
    "<partner key='P3'><engdat version='3'>"
    "<sde><contact1><partyname>Sender Three</partyname><contactsurename>Kurz</contactsurename></contact1></sde>"
    "<efc><exchangedfileprojectcode>PRJ</exchangedfileprojectcode></efc></engdat>"
    "<engenhanced><charset>UTF-8</charset><language>de</language><userfilepart>12</userfilepart></engenhanced>"
    "</partner>"
    "<partner key='P0'/>"
    "</partnerdb>";

class EngdatFramesTest : public CoreTest {
protected:
    // The store is loaded and saved once before a test begins, so later byte comparisons see
    // changes in content and not in layout.
    EngdatFramesTest() {
        TestApplication();
        PutFile("$DATA$\\Engdat\\EngdatDB.xml", kStore);
        // The store's own way of writing the file, to compare with.
        TEngdatManager(StoreFile()).SaveData();
    }

    Path StoreFile() const { return DirMan().Decode("$DATA$\\Engdat\\EngdatDB.xml"); }
    std::string Stored() const {
        const Bytes bytes = ReadFile(StoreFile());
        return std::string(bytes.begin(), bytes.end());
    }

    // The search starts at a given parent because names repeat: the sender's and the receiver's
    // frame both have an "Edit_V1V2SDEPersonalRouting". Throws with the name if there is no such
    // control.
    template <typename T = QLineEdit>
    static T& Child(QWidget& parent, const char* name) {
        T* child = parent.findChild<T*>(name);
        if (!child)
            throw std::runtime_error(std::string("no control ") + name);
        return *child;
    }
};

// Several controls show more than the store holds: P2 shows the default sender, and P3 shows
// "12000" for a stored "12". Equal bytes prove that a value which is only displayed does not get
// stored.
TEST_F(EngdatFramesTest, OpeningAndSavingWithoutAnEditChangesNothing) {
    const std::string before = Stored();
    struct Case {
        const char* key;
        TEngDatVersion version;
    };
    // Covers the three versions and a partner without any settings. The runs use the same file one
    // after the other, so a change made by one would also show in the next.
    for (const Case& c : {Case{"P1", TEngDatVersion::V1Type}, Case{"P2", TEngDatVersion::V2Type},
                          Case{"P3", TEngDatVersion::V3Type}, Case{"P0", TEngDatVersion::EngDatNotActive}}) {
        SCOPED_TRACE(c.key);
        {
            TEngdatManager manager(StoreFile());
            auto set = manager.CreateEngDatSet(c.key, c.version);
            TfrEngdatEdit frame;
            frame.InitFrame(true);
            frame.SetEngDatSet(set.get());
            // This has to come before the manager saves; otherwise the file would be written
            // without what the frame holds.
            frame.SaveData();
            frame.SetEngDatSet(nullptr);
            manager.SaveData();
        }
        EXPECT_EQ(Stored(), before);
    }
}

TEST_F(EngdatFramesTest, AStoredSetIsShownAsItsVersionHasIt) {
    // One manager and one frame serve three sets in a row, so the test also sees whether controls
    // left over from the previous partner are brought up to date.
    TEngdatManager manager(StoreFile());
    TfrEngdatEdit frame;
    frame.InitFrame(true);
    frame.resize(640, 560);
    frame.show();

    auto p1 = manager.CreateEngDatSet("P1", TEngDatVersion::V1Type);
    frame.SetEngDatSet(p1.get());
    // The index equals the version number; the version change further down picks 3 for version 3.
    EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_EngDatVersion").currentIndex(), 1);
    QWidget& sender = Child<QWidget>(frame, "frSDEV1");
    EXPECT_EQ(Child(sender, "Edit_V1V2SDEPartyname").text(), "Sender One");
    EXPECT_EQ(Child(sender, "Edit_V1V2SDE_Telex").text(), "TX1");
    EXPECT_EQ(Child(Child<QWidget>(frame, "frRDEV1"), "Edit_V1V2SDE_Mail").text(), "cad@one.example");
    EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_CharEncoding").currentText(), "UNOC");
    // The stored kind decides the entry: "ssid" shows the station's own ID, "user" the value kept
    // with the partner, here SND1 for the sender.
    EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_EmpfaengerID").currentText(), "Receiver SSID");
    EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_AbsenderID").currentText(), "Defined by partner");
    EXPECT_EQ(Child(frame, "Edit_V1V2a_AbsenderPartnervorgabe").text(), "SND1");
    // With Galia numbering the start value is the prefix; the counter is never shown.
    EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_Stempel").currentText(), "Odette/GALIA format");
    EXPECT_EQ(Child(frame, "Edit_V1V2A_GaliaStartwert").text(), "GX");
    EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_Compression").currentText(), "GZIP (VDA4951)");
    auto& files1 = Child<TfrEngdatFiles>(frame, "frEngdatFiles1");
    // There are 29 fields, numbered 0 to 28. Without 15 to 17 there are 26, and the link fields
    // take the remaining three away.
    EXPECT_EQ(files1.FieldCount(), 23); // no 15 to 17 and no link fields
    EXPECT_EQ(Child(files1, "field2").text(), "STEP");
    EXPECT_TRUE(Child(files1, "field0").isReadOnly());
    EXPECT_EQ(files1.findChild<QWidget*>("field16"), nullptr);
    // isHidden asks for the control's own state, so a control on a tab page that is not in front
    // does not count as hidden. Version 1 has no personal routing; the same control must come back
    // for P2.
    EXPECT_TRUE(Child(sender, "Edit_V1V2SDEPersonalRouting").isHidden());
    SaveScreenshot(frame, "engdat-v1-sender");
    Child<QTabWidget>(frame, "PageControl_EngV1V2").setCurrentIndex(2);
    SaveScreenshot(frame, "engdat-v1-details");
    Child<QTabWidget>(frame, "PageControl_EngV1V2").setCurrentIndex(3);
    SaveScreenshot(frame, "engdat-v1-files");
    // Every row keeps its height, a memo twice an edit's, and none lies over the next.
    QApplication::processEvents();
    const QWidget* above = nullptr;
    // Fields that this version leaves out are skipped, so a field is compared with the nearest one
    // above that exists. bottom() is the last pixel row inside a widget: with top 0 and height 28
    // it is 27, and a neighbour starting at 28 passes.
    for (int index = 0; index < 29; ++index)
        if (const auto* field = files1.findChild<QWidget*>(QString("field%1").arg(index))) {
            if (above) {
                EXPECT_LT(above->geometry().bottom(), field->geometry().top()) << "field " << index;
            }
            above = field;
        }
    // Field 12 is a memo: two edits of 28 pixels.
    EXPECT_EQ(Child<QWidget>(files1, "field12").height(), 56);

    // A partner without a sender of its own shows the default one.
    auto p2 = manager.CreateEngDatSet("P2", TEngDatVersion::V2Type);
    frame.SetEngDatSet(p2.get());
    // The name comes from the Default element of partner SELF, as P2 has no sde part.
    EXPECT_EQ(Child(Child<QWidget>(frame, "frSDEV1"), "Edit_V1V2SDEPartyname").text(), "Own Ltd");
    QWidget& receiver = Child<QWidget>(frame, "frRDEV1");
    EXPECT_FALSE(Child(receiver, "Edit_V1V2SDEPersonalRouting").isHidden());
    EXPECT_EQ(Child(receiver, "Edit_V1V2SDEPersonalRouting").text(), "R-77");
    EXPECT_EQ(Child(frame, "Edit_V1V2a_EmpfaengerPartnervorgabe").text(), "RCV2");
    EXPECT_EQ(Child(frame, "Edit_V1V2A_FreieStellen").text(), "ABCDE");

    auto p3 = manager.CreateEngDatSet("P3", TEngDatVersion::V3Type);
    frame.SetEngDatSet(p3.get());
    QWidget& sender3 = Child<QWidget>(frame, "frSDEV3");
    EXPECT_EQ(Child(sender3, "Edit_V3SDE_ContactSurename").text(), "Kurz");
    EXPECT_EQ(Child(frame, "Edit_V3a_CharSet").text(), "UTF-8");
    // The stored "12" is filled up with zeros to five places, on display only.
    EXPECT_EQ(Child(frame, "Edit_V3_FreieStellen").text(), "12000");
    auto& files3 = Child<TfrEngdatFiles>(frame, "frEngdatFiles2");
    // Out of 29 fields, 7 to 12 take away six and 18 to 28 eleven, which leaves 12.
    EXPECT_EQ(files3.FieldCount(), 12); // no 7 to 12 and none from 18 on
    EXPECT_EQ(Child(files3, "field15").text(), "PRJ");
    SaveScreenshot(frame, "engdat-v3-sender");
    Child<QTabWidget>(frame, "PageControl_EngV3").setCurrentIndex(2);
    SaveScreenshot(frame, "engdat-v3-details");
    // The sets were declared after the frame and are destroyed before it, so the frame has to let
    // go of the last one here.
    frame.SetEngDatSet(nullptr);
}

TEST_F(EngdatFramesTest, APartnerWithoutEnvelopeSettingsIsShownAndSavedWithTheStationsIds) {
    {
        TEngdatManager manager(StoreFile());
        TfrEngdatEdit frame;
        frame.InitFrame(true);
        // The store has no P9, so the set starts without any envelope settings.
        auto fresh = manager.CreateEngDatSet("P9", TEngDatVersion::V2Type);
        frame.SetEngDatSet(fresh.get());
        EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_AbsenderID").currentText(), "Sender SSID");
        EXPECT_EQ(Child<QComboBox>(frame, "ComboBox_V1V2A_EmpfaengerID").currentText(), "Receiver SSID");
        frame.SaveData();
        frame.SetEngDatSet(nullptr);
        manager.SaveData();
    }
    // The build reads no kind as the stations' IDs; "user" would have sent an empty identification.
    const TEngdatManager manager(StoreFile());
    // Either a missing entry or "ssid" is fine here; only "user" would be wrong, since no partner
    // value was entered to go with it.
    for (const char* kind : {"unhsendertype", "unhreceivertype"})
        EXPECT_NE(manager.XMLRead(std::string("/partnerdb/partner[@key='P9']/engenhanced/") + kind), "user") << kind;
}

TEST_F(EngdatFramesTest, EditsAreStoredAsTheVersionKeepsThem) {
    {
        TEngdatManager manager(StoreFile());
        TfrEngdatEdit frame;
        frame.InitFrame(true);
        auto p1 = manager.CreateEngDatSet("P1", TEngDatVersion::V1Type);
        frame.SetEngDatSet(p1.get());
        Child(Child<QWidget>(frame, "frRDEV1"), "Edit_V1V2SDE_Fax").setText("+49 1");
        Child(Child<QWidget>(frame, "frSDEV1"), "Edit_V1V2SDE_Phone").setText("+49 2");
        Child<QComboBox>(frame, "ComboBox_V1V2A_Stempel").setCurrentIndex(0); // time stamp: the prefix goes
        // Once edited, the padded form is stored too: "12" goes into the file as "12000", unlike
        // P3's untouched value.
        Child(frame, "Edit_V1V2A_FreieStellen").setText("12");
        Child<QComboBox>(frame, "ComboBox_V1V2A_Compression").setCurrentIndex(0);
        // Back to the station's own ID, which also makes the stored value SND1 obsolete.
        Child<QComboBox>(frame, "ComboBox_V1V2A_AbsenderID").setCurrentIndex(0);
        frame.SaveData();
        frame.SetEngDatSet(nullptr);
        manager.SaveData();
    }
    const std::string saved = Stored();
    EXPECT_THAT(saved, HasSubstr("<fax>+49 1</fax>"));
    EXPECT_THAT(saved, HasSubstr("<userfilepart>12000</userfilepart>"));
    EXPECT_THAT(saved, HasSubstr("<unhsendertype>ssid</unhsendertype>"));
    // The counter outlives the switch to time stamps, although the prefix and the Galia flag are
    // removed.
    EXPECT_THAT(saved, HasSubstr("<galiacounter>41</galiacounter>"));
    // The elements must be gone, not just empty. Searching the whole file is enough because only
    // P1 had them, and "<unhsender>" with its closing bracket does not match "<unhsendertype>".
    for (const char* gone : {"<galiaprefix>", "<usegalia>", "<usegzip>", "<unhsender>"})
        EXPECT_THAT(saved, Not(HasSubstr(gone))) << gone;
    // The edited sender became the default of all partners.
    EXPECT_THAT(saved, HasSubstr("<Default>\"Sender One\""));
    EXPECT_THAT(saved, HasSubstr("<telephone1>+49 2</telephone1>"));
}

TEST_F(EngdatFramesTest, AnUnknownCharacterSetBecomesUnoaAndAVersionChangeKeepsTheFields) {
    // Overwrites the fixture's store with a single partner whose character set the edit does not
    // offer.
    PutFile("$DATA$\\Engdat\\EngdatDB.xml",
            "<partnerdb><partner key='P1'><engdat version='1'>"
            "<rde><contact1><partyname>Receiver One</partyname></contact1></rde></engdat>"
            "<engenhanced><font>UNOD</font></engenhanced></partner></partnerdb>");
    {
        TEngdatManager manager(StoreFile());
        TfrEngdatEdit frame;
        frame.InitFrame(true);
        auto set = manager.CreateEngDatSet("P1", TEngDatVersion::V1Type);
        frame.SetEngDatSet(set.get());
        // The set is corrected as soon as the frame takes it, before anything is saved.
        EXPECT_EQ(set->Enhanced().GetField(EnhancedField::Font), "UNOA");
        // Switches the same set to version 3. Its fields must then appear in the version 3
        // controls without being typed again.
        Child<QComboBox>(frame, "ComboBox_EngDatVersion").setCurrentIndex(3);
        EXPECT_EQ(Child<QWidget>(frame, "frEngdatFiles2").isVisibleTo(&frame), false); // not shown: frame hidden
        EXPECT_EQ(Child(Child<QWidget>(frame, "frRDEV3"), "Edit_V3SDE_Partyname").text(), "Receiver One");
        frame.SaveData();
        frame.SetEngDatSet(nullptr);
        manager.SaveData();
    }
    const XmlDocument saved = XmlDocument::LoadFile(StoreFile());
    // The path asks for the engdat element of version 3, so the name must have been saved under
    // the new version and not just left under the old one.
    EXPECT_EQ(saved.SelectNode("/partnerdb/partner[@key='P1']/engdat[@version='3']/rde/contact1/partyname").Text(),
              "Receiver One");
}

TEST_F(EngdatFramesTest, TheNewJobWizardChoosesNoVersionAndSeesNoFiles) {
    TfrEngdatEdit frame;
    // With false the frame fixes the version and hides the files page, which is tab 3 in both tab
    // controls. No set is given, so there is none to detach.
    frame.InitFrame(false);
    EXPECT_FALSE(Child<QComboBox>(frame, "ComboBox_EngDatVersion").isEnabled());
    EXPECT_FALSE(Child<QTabWidget>(frame, "PageControl_EngV1V2").isTabVisible(3));
    EXPECT_FALSE(Child<QTabWidget>(frame, "PageControl_EngV3").isTabVisible(3));
    // 29 is one past the last field, and asking for it gives an empty result.
    EXPECT_FALSE(EngFieldInfo(29));
    EXPECT_EQ(EngFieldInfo(22)->type, EngFieldType::memo);
}

} // namespace
} // namespace qx5::test
