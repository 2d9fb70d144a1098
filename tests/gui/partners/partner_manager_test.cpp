/*
 * Drives the whole partner manager page against stored partners: a test selects a row by key code,
 * runs an action of the page and then compares the tree, the details or the records. The page's
 * own dialogs are replaced by functions that a test sets, while message boxes and questions are
 * read and answered through Dialogs(). The fixture stores its groups and partners before the page
 * is initialised. A test that changes records behind the page's back must call DoUpdateList or
 * send the update event before it looks at the rows.
 */
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/partners/partner_manager.h"
#include "gui/support/gui_fixture.h"
#include "gui/support/oftp_form_pages.h"
#include "partners/oftp_partner_edit.h"
#include "platform/format.h"
#include "security/support/security_fixture.h"
#include "sftp/sftp_partner.h"
#include "support/locations.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

/// The answers of a test in the place of the page's dialogs: the input query takes the answer given, the partner
/// form and the copy's connection type what the test sets.
class ScriptedDialogs final : public IPartnerManagerDialogs {
public:
    std::optional<std::string> InputQuery(const std::string& title, const std::string& prompt,
                                          const std::string& value) override {
        return inputQuery(title, prompt, value);
    }
    int RunPartnerForm(TfmAdressEdit& form) override { return partnerForm(form); }
    std::optional<TPartnerType> AskCopyType(TPartnerType current) override { return copyType(current); }

    // Has no default: calling an empty std::function throws, so it must be set before an action
    // asks for a name. The fixture's constructor does so.
    std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)> inputQuery;
    // The default opens the form modally and returns when it is closed. A test that edits a
    // partner puts in a function that works the form's boxes itself and returns the result of the
    // dialog.
    std::function<int(TfmAdressEdit&)> partnerForm = [](TfmAdressEdit& form) { return form.exec(); };
    // No value means that no type was chosen for the copy.
    std::function<std::optional<TPartnerType>(TPartnerType)> copyType = [](TPartnerType) {
        return std::optional<TPartnerType>();
    };
};

/// "Werk" without a group; "Lager" and the disabled "Alt" in the group "Nord", the disabled "Rest" alone in "Sued".
class PartnerManagerTest : public GuiTest {
protected:
    // The order matters: the groups come first because the partners need their key codes, and the
    // partners are stored before InitFrame so that the first listing already holds them.
    PartnerManagerTest() {
        StartSecurity(GetServices());
        nord_ = Partners().AddGroup("Nord");
        sued_ = Partners().AddGroup("Sued");
        Partners().SaveGroups();
        lager_ = AddOFTPPartner("Lager", [&](TOFTPPartnerEdit& p) { p.SetGroup(nord_); }).keyCode;
        alt_ = AddOFTPPartner("Alt", [&](TOFTPPartnerEdit& p) {
                   p.SetGroup(nord_);
                   p.SetEnabled(false);
               }).keyCode;
        rest_ = AddOFTPPartner("Rest", [&](TOFTPPartnerEdit& p) {
                    p.SetGroup(sued_);
                    p.SetEnabled(false);
                }).keyCode;
        auto dialogs = std::make_unique<ScriptedDialogs>();
        // Taken before the move below, after which the local pointer is null. It stays usable as
        // long as the page keeps these dialogs.
        dialogs_ = dialogs.get();
        // Notes the text proposed in the query and returns whatever answer_ holds at that moment,
        // so a test can change the answer between two actions. Without a value in answer_, the
        // query counts as cancelled.
        dialogs_->inputQuery = [this](const std::string&, const std::string&,
                                      const std::string& value) -> std::optional<std::string> {
            asked_.push_back(value);
            return answer_;
        };
        frame_.SetDialogs(std::move(dialogs));
        frame_.resize(800, 600);
        frame_.InitFrame();
    }

    /// The rows that are shown, with their children indented.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (const RowRef& row : frame_.Tree().Model().Root().Children()) {
            // A hidden group keeps its row in the model; the view alone hides it. Without this
            // test such groups would turn up in the result.
            if (frame_.Tree().View().isRowHidden(row->Index(), {}))
                continue;
            rows.push_back(row->Content().caption);
            for (const RowRef& child : row->Children())
                rows.push_back("  " + child->Content().caption);
        }
        return rows;
    }

    std::string nord_, sued_, lager_, alt_, rest_;
    std::optional<std::string> answer_;
    std::vector<std::string> asked_;
    // Declared after answer_ and asked_, so it is destroyed before them: the dialog function that
    // the page owns refers to both. The base fixture, built earlier still, outlives the page.
    TfrAdressManager frame_;
    ScriptedDialogs* dialogs_ = nullptr; ///< owned by the page
};

TEST_F(PartnerManagerTest, ANewLanguageReachesTheFixedTextsOfTheDetails) {
    BindCatalogues(BuildDir() / "share/qx5/locale");
    // Looks through the labels anywhere below the page, so a text counts as found wherever it
    // stands. The comparison reads the C string as UTF-8, which the German texts need.
    const auto shown = [this](const char* text) {
        const QList<QLabel*> labels = frame_.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
    };
    EXPECT_TRUE(shown("<No partner selected>"));
    SetMessageLanguage("de");
    // Labels keep the text they were given, so a new message language shows up once the page sets
    // its fixed texts again.
    frame_.Retranslate();
    EXPECT_TRUE(shown("<Kein Partner ausgewählt>"));
    EXPECT_TRUE(shown("Eingang")) << "the captions of the folders too";
    // The language is not part of the fixture, so it is set back to English here for the tests
    // that follow, which compare English captions.
    SetMessageLanguage("en");
    frame_.Retranslate();
    EXPECT_TRUE(shown("<No partner selected>"));
}

TEST_F(PartnerManagerTest, GroupsHoldTheirEnabledPartnersAndDisabledOnesStandLast) {
    // "Sued" is missing because its one member, "Rest", is disabled and stands under the header
    // for disabled partners. "Nord" stays for the sake of "Lager", while its member "Alt" is
    // listed under that header too.
    EXPECT_THAT(Rows(), ElementsAre("Nord", "  Lager", "Werk", "Disabled partners (2)", "  Alt", "  Rest"))
        << "a group of disabled partners alone is hidden";
    // The list is already sorted by column 0, so choosing that column again turns the order round.
    frame_.SortByColumn(0);
    EXPECT_THAT(Rows(), ElementsAre("Werk", "Nord", "  Lager", "Disabled partners (2)", "  Rest", "  Alt"))
        << "descending, the disabled header last and its partners in the same order";
    // Makes the partner's row current and reads the text colour of its second column. An invalid
    // value means that the model sets no colour and the view uses its normal one.
    const auto colour = [&](const std::string& key) {
        frame_.SelectKey(key);
        return frame_.Tree().View().currentIndex().siblingAtColumn(1).data(Qt::ForegroundRole);
    };
    EXPECT_TRUE(colour(alt_).isValid()) << "a disabled partner is greyed";
    EXPECT_FALSE(colour(lager_).isValid());

    frame_.SelectKey(nord_);
    frame_.UpdateDetails();
    EXPECT_EQ(frame_.Details().Caption().text().toStdString(), "SSID group details: Nord");
    EXPECT_EQ(frame_.Actions().Edit().text().toStdString(), "Edit SSID group");
    frame_.SelectKey(partner_.keyCode);
    EXPECT_EQ(frame_.Details().Caption().text().toStdString(), "Partner details: Werk");
    EXPECT_EQ(frame_.Tree().Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Partner");
    // The first column of the grid holds the label, the second the value. A label that is missing
    // from the grid yields an empty string below and so fails the comparison.
    std::map<std::string, std::string> details;
    for (int row = 0; row < frame_.Details().Grid().rowCount(); ++row)
        details[frame_.Details().Grid().item(row, 0)->text().toStdString()] =
            frame_.Details().Grid().item(row, 1)->text().toStdString();
    EXPECT_EQ(details["SSID"], "O0013WERK") << "an Odette ID is shown without the blanks that pad it";
    EXPECT_EQ(details["SSID group"], "<none>");
    Screenshot(frame_, "partner_manager");
}

TEST_F(PartnerManagerTest, AGroupWithOnlyDisabledMembersIsNotEmpty) {
    {
        // The record lives in a block of its own, so it is closed before the page reads the
        // partners again.
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(lager_));
        record.SetEnabled(false);
        record.SaveCurrentSet();
    }
    frame_.DoUpdateList();
    EXPECT_THAT(Rows(), ElementsAre("Werk", "Disabled partners (3)", "  Alt", "  Lager", "  Rest"));
    // The hidden group's row has no children, but its disabled members still name it.
    EXPECT_EQ(Partners().CountPartnerInGroup(nord_), 2);
    // Shows the hidden row by hand so that it can be selected. It is row 0 because "Nord" sorts
    // before "Sued" and "Werk". Removal must then be refused on the strength of the stored
    // members, since the row itself has no children left.
    frame_.Tree().View().setRowHidden(0, {}, false);
    frame_.SelectKey(nord_);
    frame_.Remove();
    EXPECT_EQ(Dialogs().Texts().back(),
              "Only empty groups can be deleted. Please remove all partners from this group in order to delete it.");
    EXPECT_FALSE(Partners().NameToKeyCode("Nord").empty());

    frame_.SelectKey(rest_);
    // Laid in before the call, because Remove asks its question while it runs. "Rest" is the last
    // member of "Sued", so the yes removes both the partner and the group.
    Dialogs().Answer(TModalResult::mrYes);
    frame_.Remove();
    EXPECT_THAT(Dialogs().Shown().back().text, ::testing::HasSubstr("the group Sued will be deleted as well"));
    EXPECT_TRUE(Partners().NameToKeyCode("Sued").empty());
    EXPECT_FALSE(Partners().KeyCodeExists(rest_));
}

TEST_F(PartnerManagerTest, AGroupLeftWithDisabledMembersAloneIsHidden) {
    // Sets the group box without showing the form. Accepted makes the page store what the boxes
    // hold, so "Lager" leaves the group and "Nord" is left with the disabled "Alt".
    dialogs_->partnerForm = [](TfmAdressEdit& form) {
        Pages(form).General().GroupList().setCurrentIndex(0); // "<none>"
        return QDialog::Accepted;
    };
    frame_.SelectKey(lager_);
    frame_.Edit(false);
    EXPECT_THAT(Rows(), ElementsAre("Lager", "Werk", "Disabled partners (2)", "  Alt", "  Rest"));
}

TEST_F(PartnerManagerTest, APartnerAddedElsewhereIsListedOnTheEvent) {
    AddOFTPPartner("Importiert");
    SysWatch().SignalEvent("UpdatePartnerList");
    // The event takes effect when it is delivered; before this call the list may still be the old
    // one.
    Deliver();
    EXPECT_THAT(Rows(), ::testing::Contains("Importiert"));
}

TEST_F(PartnerManagerTest, GroupNamesAreUniqueButMayChangeTheirCase) {
    // Meets the partner "Werk" despite the different case. The text noted in asked_ is the name
    // the page proposed, not this answer.
    answer_ = "werk";
    frame_.AddPartnerGroup();
    EXPECT_THAT(asked_, ElementsAre("New SSID group"));
    EXPECT_EQ(Dialogs().Texts().back(),
              "A SSID group or partner named \"werk\" already exists. Group names have to be unique.");
    // A name made of blanks is refused like an empty one.
    answer_ = "  ";
    frame_.AddPartnerGroup();
    EXPECT_EQ(Dialogs().Texts().back(), "SSID group names cannot be emtpy");
    answer_ = "West";
    frame_.AddPartnerGroup();
    EXPECT_EQ(frame_.SelectedKey(), Partners().NameToKeyCode("West"));
    // Builds the list again from what is stored, to show that the new group stays without members
    // and is not hidden like a group whose members are disabled.
    frame_.DoUpdateList();
    EXPECT_THAT(Rows(), ::testing::Contains("West")) << "an empty group stays in sight, to be filled or deleted";

    frame_.SelectKey(nord_);
    // The same name in other letters is no clash with itself. The group keeps its key code, so its
    // members and the selection still refer to it.
    answer_ = "NORD";
    frame_.Edit(false);
    EXPECT_EQ(Partners().KeyCodeToName(nord_), "NORD");
    EXPECT_EQ(frame_.SelectedKey(), nord_);
}

TEST_F(PartnerManagerTest, ACopyAsOftp2GetsItsNameAndPortAndTheOriginalStays) {
    // Gives the original partner one OFTP2 certificate reference. The copy must receive this
    // reference too, and the original must keep its own.
    TCertReference expected;
    expected.type = TCertRefType::ctDefault;
    expected.SetSubject("werk.example.com");
    expected.SetIssuer("Partner Root");
    expected.usages = {TCertUsage::cuOFTP2_FileSigning};
    TCertItem item;
    item.name = cert_item::kOftp2;
    item.refs.push_back(expected);
    CertDB().SetPartnerCertItem(cert_item::kOftp2, partner_.keyCode, item);
    dialogs_->copyType = [](TPartnerType) { return std::optional(TPartnerType::ptOFTP2); };
    dialogs_->partnerForm = [](TfmAdressEdit& form) {
        form.show();
        // The copy is proposed with a name made from the chosen type and with the port used for
        // OFTP over TLS, although the original is a plain TCP partner.
        EXPECT_EQ(Pages(form).General().NameBox().text().toStdString(), "Werk (OFTP2)");
        EXPECT_EQ(Pages(form).General().PortBox().text().toStdString(), "6619");
        // Gives the copy folders of its own, apart from those it took over from the original.
        Pages(form).General().OutgoingBox().setText(Pages(form).General().OutgoingBox().text() + "2");
        Pages(form).General().IncomingBox().setText(Pages(form).General().IncomingBox().text() + "2");
        return QDialog::Accepted;
    };
    frame_.SelectKey(partner_.keyCode);
    frame_.Edit(true);
    const std::string copy = Partners().PartnerNameToKeyCode("Werk (OFTP2)");
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy, partner_.keyCode);
    EXPECT_EQ(Partners().FindPartner(copy)->typ, TPartnerType::ptOFTP2);
    EXPECT_EQ(Partners().FindPartner(partner_.keyCode)->typ, TPartnerType::ptOFTP_TCP);
    EXPECT_EQ(frame_.SelectedKey(), copy);
    const auto copied = CertDB().GetPartnerCertItem(cert_item::kOftp2, copy, false);
    ASSERT_TRUE(copied) << "the copy takes the certificates of the partner copied from";
    ASSERT_EQ(copied->refs.size(), 1u);
    EXPECT_EQ(copied->refs[0].GetCommonName(), "werk.example.com");
    EXPECT_EQ(CertDB().GetPartnerCertItem(cert_item::kOftp2, partner_.keyCode, false)->refs.size(), 1u);

    dialogs_->partnerForm = [](TfmAdressEdit&) { return QDialog::Rejected; };
    const std::size_t partners = Partners().GetPartners().size();
    // The selection is now on the first copy, so this starts a copy of the copy. The form is
    // rejected, and the number of partners must stay the same.
    frame_.Edit(true);
    EXPECT_EQ(Partners().GetPartners().size(), partners) << "Cancel stores nothing";
}

TEST_F(PartnerManagerTest, EditingWithoutAChangeLeavesEveryRecordAsItWas) {
    // Reads the fields of a partner as text from a record opened afresh, so the comparison sees
    // what was stored and not what a form still holds. Going through the fields by index covers
    // new ones without a change here.
    const auto fields = [](const std::string& keyCode) {
        TOFTPPartnerEdit record;
        EXPECT_TRUE(record.SetPartner(keyCode));
        std::vector<AnsiString> values;
        for (std::size_t i = 0; i < record.GetFieldCount(); ++i)
            values.push_back(record.GetStrField(i));
        return values;
    };
    // Partners of every OFTP kind, opened in the form and closed with OK, through all its checks.
    std::vector<std::string> keys{partner_.keyCode, lager_, alt_, rest_};
    // Each function turns a new partner into one kind whose settings the form has to give back
    // unchanged: ISDN, TLS with encryption, a passive connection, and special functions with notes
    // and fixed names.
    const std::vector<std::function<void(TOFTPPartnerEdit&)>> kinds = {
        [](TOFTPPartnerEdit& p) {
            p.SetL3Type(TL3Type::l3tISDN);
            p.SetAddress("0711123456");
            p.ChangeSpecialFuncs().priority = 2;
        },
        [](TOFTPPartnerEdit& p) {
            p.SetL3Type(TL3Type::l3tTLS);
            p.SetAddress("oftp.example.com:7000");
            p.SetOutCryptFiles(true);
            p.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N'); // as encryption needs
            p.ChangeSpecialFuncs().maxTLSOutbound = TTLSVersion::tvTLS13;
        },
        // Special functions on for the passive flag, credits and buffer 0 for the general settings.
        [](TOFTPPartnerEdit& p) { p.SetPassiveConn(true); },
        [](TOFTPPartnerEdit& p) {
            TSpecialFuncs& funcs = p.ChangeSpecialFuncs();
            funcs.fileFormat = TOdetFileFormat::offVariable;
            // A zero here must come back as zero. A form that put in a default size on OK would
            // change the record and fail the comparison.
            funcs.maxRecSize = 0;
            funcs.patternInput = "*.$";
            funcs.notes = {"first line", "second line"};
            funcs.notesShowFirstLine = true;
            funcs.userGroups = "Client/Server-Users";
            // The first rule that matches applies: the order is the operator's, not the list's sort.
            TFixedFileNames rules;
            rules.Add({.description = "Zeta", .mask = "*.edi", .fixedName = "EDI"});
            rules.Add({.description = "Alpha", .mask = "*", .fixedName = "ANY"});
            funcs.fixedFileName = rules;
            p.SetSFID("P0013OTHER");
        },
    };
    // The four partners of the fixture come first, so the kind with index i ends up at keys[4 +
    // i].
    for (std::size_t i = 0; i < kinds.size(); ++i)
        keys.push_back(AddOFTPPartner("Kind" + std::to_string(i), kinds[i]).keyCode);
    TCertItem encryption;
    encryption.name = cert_item::kOftp2;
    encryption.refs.emplace_back();
    encryption.refs.back().type = TCertRefType::ctDefault;
    encryption.refs.back().SetSubject("oftp.example.com");
    encryption.refs.back().SetIssuer("Partner Root");
    encryption.refs.back().usages = {TCertUsage::cuOFTP2_FileEncrytion};
    // keys[5] is "Kind1", the TLS partner that sends encrypted files. Without a certificate for
    // file encryption, the checks on OK would refuse it.
    CertDB().SetPartnerCertItem(cert_item::kOftp2, keys[5], encryption);
    frame_.DoUpdateList();
    dialogs_->partnerForm = [this](TfmAdressEdit& form) {
        form.show();
        // Runs the form's real checks, as the OK button would. A failed check returns false, and
        // its message is printed from the collected dialog texts; the edit then ends as cancelled.
        const bool closed = form.RunOkSequence();
        EXPECT_TRUE(closed) << testing::PrintToString(Dialogs().Texts());
        return closed ? QDialog::Accepted : QDialog::Rejected;
    };
    for (const std::string& key : keys) {
        const std::vector<AnsiString> before = fields(key);
        frame_.SelectKey(key);
        frame_.Edit(false);
        // Any field that the form writes back in another shape shows up here, such as fixed names
        // stored in sorted order.
        EXPECT_EQ(fields(key), before) << Partners().KeyCodeToName(key);
    }
    // "Kind3" shows the first line of its notes behind its name, because notesShowFirstLine is set
    // for it.
    EXPECT_THAT(Rows(), ::testing::IsSupersetOf({"Nord", "  Lager", "Werk", "Disabled partners (2)", "  Alt", "  Rest",
                                                 "Kind3 (first line)"}));

    // Cancel after edits on every page stores nothing.
    dialogs_->partnerForm = [](TfmAdressEdit& form) {
        form.show();
        Pages(form).General().NameBox().setText("Changed");
        Pages(form).General().HostBox().setText("changed.example.com");
        // The click goes through the box's signals, as an operator's would, so dependent boxes
        // react too. Qt ignores a click on a disabled box, which lets the same steps run for
        // partners of every kind in the list.
        Pages(form).Security().FeatureBox(1).click();
        Pages(form).Special().SpecialFunctionsBox().click();
        Pages(form).File().ExtendedFileSettingsBox().click();
        return QDialog::Rejected;
    };
    for (const std::string& key : keys) {
        const std::vector<AnsiString> before = fields(key);
        frame_.SelectKey(key);
        frame_.Edit(false);
        EXPECT_EQ(fields(key), before) << Partners().KeyCodeToName(key);
    }
}

TEST_F(PartnerManagerTest, PartnersOfOtherTransportsCannotBeCopied) {
    // The SFTP table has to exist and be registered first; GetNewPartner is then asked for a
    // partner of that type.
    ASSERT_TRUE(TSFTPPartner::NewDatabase());
    Partners().RegisterPartnerDB<TSFTPPartner>();
    std::unique_ptr<TPartnerDB> sftp = Partners().GetNewPartner(TPartnerType::ptSFTP);
    ASSERT_TRUE(sftp);
    sftp->SetName("Sftp");
    sftp->SaveCurrentSet();
    frame_.DoUpdateList();
    frame_.SelectKey(sftp->GetKeyCode());
    EXPECT_FALSE(frame_.Actions().Copy().isEnabled());
    frame_.SelectKey(partner_.keyCode);
    EXPECT_TRUE(frame_.Actions().Copy().isEnabled());
}

TEST_F(PartnerManagerTest, ContactDataAndCertificatesGoOnlyToPartnersReachedOverTcp) {
    // JobWizards() hands out one shared set of entries. The test replaces them, so it keeps a copy
    // and puts it back at the end for the tests that follow.
    const JobWizardEntries kept = JobWizards();
    std::vector<std::string> asked;
    // Makes an entry that notes its kind and the partner's key code and starts no job. The kind is
    // captured by value because the parameter is gone by the time the entry is called; the list is
    // captured by reference so that the entries share it.
    const auto record = [&](std::string kind) {
        return [&asked, kind](QWidget*, const std::string& keyCode) -> JobPtr {
            asked.push_back(kind + " " + keyCode);
            return nullptr;
        };
    };
    JobWizards().executePDXJob = record("pdx");
    JobWizards().executeCertDeliver = record("deliver");
    JobWizards().executeCertRequest = record("request");
    const std::string isdn = AddOFTPPartner("Isdn", [](TOFTPPartnerEdit& p) {
                                 p.SetL3Type(TL3Type::l3tISDN);
                                 p.SetAddress("0711123456");
                             }).keyCode;
    frame_.DoUpdateList();
    frame_.SelectKey(partner_.keyCode);
    EXPECT_TRUE(frame_.Actions().SendPDX().isVisible());
    EXPECT_TRUE(frame_.Actions().SendPDX().isEnabled());
    // popup returns at once, unlike exec, so the open menu can be captured and then closed.
    frame_.Actions().SendMenu().popup({0, 0});
    Screenshot(frame_.Actions().SendMenu(), "partner_manager_send_menu");
    frame_.Actions().SendMenu().close();
    frame_.Actions().SendPDX().trigger();
    frame_.Actions().CertDeliver().trigger();
    frame_.Actions().CertRequest().trigger();
    frame_.SelectKey(isdn);
    EXPECT_FALSE(frame_.Actions().SendPDX().isEnabled());
    EXPECT_FALSE(frame_.Actions().CertRequest().isEnabled());
    // Called directly, past the disabled action. The method has to refuse by itself: the list
    // checked below holds the three calls for the TCP partner and none for this one.
    frame_.SendPDX();
    frame_.SelectKey(nord_);
    EXPECT_FALSE(frame_.Actions().SendPDX().isEnabled());
    EXPECT_THAT(asked,
                ElementsAre("pdx " + partner_.keyCode, "deliver " + partner_.keyCode, "request " + partner_.keyCode));
    // With no entries there is nothing to send with, so the whole menu disappears once the details
    // are updated.
    JobWizards() = {};
    frame_.UpdateDetails();
    EXPECT_FALSE(frame_.Actions().SendMenu().menuAction()->isVisible()) << "hidden without the wizard";
    JobWizards() = kept;
}

TEST_F(PartnerManagerTest, AddPartnerListsAndSelectsWhatTheWizardMade) {
    // The entry is shared beyond this test, so it is kept here and restored in the last line.
    const PartnerWizardEntry kept = PartnerWizard();
    PartnerWizard().execute = nullptr;
    frame_.UpdateDetails();
    EXPECT_FALSE(frame_.Actions().Add().isVisible()) << "hidden without the wizard";

    std::vector<std::string> made;
    // Captures the list by reference, so the test can fill it between two runs. An empty list
    // stands for a cancelled wizard.
    PartnerWizard().execute = [&](QWidget*) { return made; };
    frame_.UpdateDetails();
    EXPECT_TRUE(frame_.Actions().Add().isVisible());
    frame_.SelectKey(lager_);
    frame_.Actions().Add().trigger();
    EXPECT_EQ(frame_.SelectedKey(), lager_) << "cancelled: nothing changes";

    // The partners are really stored here, as the wizard would have done it. The action must list
    // them without a DoUpdateList in the test, and the last key in the list becomes the selection.
    made = {AddOFTPPartner("Neu 1").keyCode, AddOFTPPartner("Neu 2").keyCode};
    frame_.Actions().Add().trigger();
    EXPECT_THAT(Rows(), ::testing::IsSupersetOf({"Neu 1", "Neu 2"}));
    EXPECT_EQ(frame_.SelectedKey(), made.back());
    PartnerWizard() = kept;
}

TEST_F(PartnerManagerTest, DroppingMovesAFittingOftpPartnerIntoTheGroup) {
    // Points into the tree's model, so it is used before the list is updated further down and not
    // afterwards.
    const TreeRow* nord = nullptr;
    for (const RowRef& row : frame_.Tree().Model().Root().Children())
        if (row->Content().caption == "Nord")
            nord = row.get();
    ASSERT_NE(nord, nullptr);
    EXPECT_FALSE(frame_.DropTarget(lager_, *nord)) << "already a member";
    // DropTarget settles whether the row can take the partner and names the group. Whether the
    // partner fits is decided on the drop itself: "Werk" is a possible target's guest here, yet
    // DropOnGroup turns it away because of its SSID and says why.
    ASSERT_EQ(frame_.DropTarget(partner_.keyCode, *nord), nord_);
    EXPECT_FALSE(frame_.DropOnGroup(partner_.keyCode, nord_)) << "another SSID";
    EXPECT_THAT(Dialogs().Texts().back(), ::testing::HasSubstr("different SSID"));

    // Carries the SSID of "Lager", the member of "Nord", so this partner fits where "Werk" did
    // not.
    const std::string twin = AddOFTPPartner("Zwilling", [](TOFTPPartnerEdit& p) { p.SetSSID("O0013LAGER"); }).keyCode;
    frame_.DoUpdateList();
    // The view needs a layout before the rectangles of its rows can serve as mouse positions.
    frame_.show();
    const auto centre = [&](const std::string& key) {
        frame_.SelectKey(key);
        return frame_.Tree().View().visualRect(frame_.Tree().View().currentIndex()).center();
    };
    // Both points are worked out before the button is pressed, because centre changes the
    // selection as it goes. The press on the first point then picks the twin again.
    const QPoint from = centre(twin);
    const QPoint to = centre(nord_);
    QWidget* viewport = frame_.Tree().View().viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The event names no button as its cause but carries the left one as held down. Without the
    // held button the view would see a mere hover instead of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    EXPECT_EQ(Partners().FindPartner(twin)->group, nord_);
    EXPECT_THAT(Rows(), ::testing::Contains("  Zwilling"));
}

} // namespace
} // namespace qx5::test
