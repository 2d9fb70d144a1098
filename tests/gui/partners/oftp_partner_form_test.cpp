/*
 * Exercises the OFTP partner form from the stored record through the widgets and back.
 * LoadOftpPartner turns a record into plain values, the form shows and edits them, and
 * SaveOftpPartner compares the form's values with those first loaded, so that untouched settings
 * keep their stored form. Certificates and ENGDAT settings are saved by calls of their own beside
 * the record. RunOkSequence runs the checks behind OK and tells whether they passed, while the
 * fixture records the messages shown and gives the answers queued beforehand. Further tests call
 * the address, counter and fixed name helpers directly.
 */
#include "common/partners/partners.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "engdat/engdat_manager.h"
#include "engdat/register_engdat.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/engdat/engdat_partner_page.h"
#include "gui/partner_edit/edit_page_registry.h"
#include "gui/partner_widgets/engdat_partner_page.h"
#include "gui/partners/fix_name_dialog.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/support/gui_fixture.h"
#include "gui/support/oftp_form_pages.h"
#include "gui/widgets/window_settings.h"
#include "oftp/files/file_name_patterns.h"
#include "partners/mandant_manager.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "security/support/security_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Reads the record by field index, so a comparison of two results covers the fields without naming
// them and shows a change in a setting the test did not think of.
std::vector<AnsiString> Fields(TOFTPPartnerEdit& record) {
    std::vector<AnsiString> fields;
    for (std::size_t i = 0; i < record.GetFieldCount(); ++i)
        fields.push_back(record.GetStrField(i));
    return fields;
}

/// A partner item with one expected certificate, given by subject and issuer, for the purposes.
TCertItem ExpectedCertItem(const std::string& subject, TCertUsageSet usages) {
    TCertReference reference;
    reference.type = TCertRefType::ctDefault;
    reference.SetSubject(subject);
    // The issuer is the same for each item made here; tests tell the certificates apart by subject
    // and purposes.
    reference.SetIssuer("Partner Root");
    reference.usages = usages;
    TCertItem item;
    item.name = cert_item::kOftp2;
    item.refs.push_back(reference);
    return item;
}

class OftpPartnerFormTest : public GuiTest {
protected:
    // Security is started before a test body runs, because the tests and the form's certificate
    // list work on the certificate database.
    OftpPartnerFormTest() { StartSecurity(GetServices()); }

    /// Opens the partner in the form, lets `edit` act on it, and saves what the form holds after OK.
    void EditAndSave(const std::string& keyCode, const std::function<void(TfmAdressEdit&)>& edit = {}) {
        TOFTPPartnerEdit record;
        // A failed ASSERT leaves this helper but not the calling test, which then goes on to its
        // own comparisons.
        ASSERT_TRUE(record.SetPartner(keyCode));
        // This is the baseline for saving. It has to be taken before the form is edited, since
        // SaveOftpPartner finds the changed settings by comparing with it.
        const OftpPartnerValues loaded = LoadOftpPartner(record);
        TfmAdressEdit form;
        form.SetPartner(keyCode);
        form.Load(loaded);
        form.show();
        if (edit)
            edit(form);
        SaveOftpPartner(form.Values(), loaded, record);
        record.SaveCurrentSet();
        // The certificates are not part of the record, so saving the record alone would leave an
        // edited list unsaved.
        form.SaveCertificates(keyCode);
    }

    std::vector<AnsiString> Stored(const std::string& keyCode) {
        // A new record is read from the store, so the result shows what was saved and not what an
        // open record still holds in memory.
        TOFTPPartnerEdit record;
        EXPECT_TRUE(record.SetPartner(keyCode));
        return Fields(record);
    }
};

TEST_F(OftpPartnerFormTest, OpeningAndSavingChangesNothingForEveryKindOfPartner) {
    // The own IDs get a further entry before the partners are made, because one of the kinds below
    // selects its own IDs by index.
    MandantManager().AddNewID("O0013SECOND");
    const std::vector<std::function<void(TOFTPPartnerEdit&)>> kinds = {
        [](TOFTPPartnerEdit& p) { p.SetL3Type(TL3Type::l3tISDN), p.SetAddress("0711123456"); },
        [](TOFTPPartnerEdit& p) {
            // For TCP, JoinAddress drops the default port 3305. Writing the address back although
            // nobody changed it would shorten it and show up as a difference.
            p.SetAddress("host.example.com:3305");
            p.ChangeSpecialFuncs().isdnNrInGoing = std::string(300, '1'); // longer than its box
        },
        [](TOFTPPartnerEdit& p) {
            p.SetL3Type(TL3Type::l3tTLS);
            p.SetAddress("oftp.example.com");
            p.SetOutCryptFiles(true);
            p.SetInSignEERP(true);
            p.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
            p.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N');
        },
        // Special functions on for the passive flag alone, with credits and buffer 0 for the general settings.
        [](TOFTPPartnerEdit& p) { p.SetPassiveConn(true); },
        [](TOFTPPartnerEdit& p) {
            // These are values a form could easily tidy up while saving: a variable format with
            // record size 0, a file mask although EDI is off, and an index without an own ID. They
            // have to come back as they were.
            TSpecialFuncs& funcs = p.ChangeSpecialFuncs();
            funcs.specialWindow = 7;
            funcs.specialBufSize = 4096;
            funcs.fileFormat = TOdetFileFormat::offVariable;
            funcs.maxRecSize = 0;
            funcs.ediActive = false;
            funcs.ediFileMask = "*.edi";
            funcs.ownSSIDIdx = 1;
            funcs.ownSFIDIdx = 9; // an own ID that is gone
            funcs.notes = {"first", "second"};
        },
        // One of several stations of an SSID, in a group; inbound compression alone keeps version 1.3.
        [](TOFTPPartnerEdit& p) {
            p.SetGroup(Partners().AddGroup("Stations"));
            p.SetInGZip(true);
            p.SetFlagsField(PartnerFlag::ProtocolLevel, '2');
            p.SetCipherSuite(TOFTP2CipherSuite::ocsUnknown);
        },
    };
    Partners().SaveGroups();
    int n = 0;
    for (const auto& kind : kinds) {
        const std::string name = "Kind" + std::to_string(++n);
        const TestPartner partner = AddOFTPPartner(name, kind);
        // Kinds without TLS get a TLS certificate as well. Their list does not offer that purpose,
        // so storing the list although it was not edited would lose it.
        CertDB().SetPartnerCertItem(cert_item::kOftp2, partner.keyCode,
                                    ExpectedCertItem(name + ".example.com", {TCertUsage::cuOFTP2_TLS}));
        // The snapshots are taken after the set-up and right before the form opens, so a
        // difference can come only from opening and saving.
        const std::vector<AnsiString> before = Stored(partner.keyCode);
        const auto certificates = CertDB().GetPartnerCertItem(cert_item::kOftp2, partner.keyCode, false);
        EditAndSave(partner.keyCode);
        EXPECT_EQ(Stored(partner.keyCode), before) << name;
        EXPECT_EQ(CertDB().GetPartnerCertItem(cert_item::kOftp2, partner.keyCode, false), certificates)
            << name << ": an unchanged list is not stored, so not cut to the purposes of a plain OFTP partner";
    }
}

TEST_F(OftpPartnerFormTest, TheSecurityPageListsThePartnersCertificatesWhichTheCheckAsks) {
    using enum TCertUsage;
    // Outbound encryption and inbound signing are both on, but the certificate below covers
    // encryption alone. The first OK therefore stops at signing, and encryption is complained
    // about only once the certificate is gone.
    const TestPartner partner = AddOFTPPartner("Tls", [](TOFTPPartnerEdit& p) {
        p.SetL3Type(TL3Type::l3tTLS);
        p.SetAddress("oftp.example.com");
        p.SetOutCryptFiles(true);
        p.SetInSignFiles(true);
        p.SetFlagsField(PartnerFlag::ProtocolLevel, '5');
    });
    CertDB().SetPartnerCertItem(cert_item::kOftp2, partner.keyCode,
                                ExpectedCertItem("oftp.example.com", {cuOFTP2_FileEncrytion}));
    const auto stored = CertDB().GetPartnerCertItem(cert_item::kOftp2, partner.keyCode, false);
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner.keyCode));
    TfmAdressEdit form;
    form.SetPartner(partner.keyCode);
    form.Load(LoadOftpPartner(record));
    form.show();
    EXPECT_EQ(Pages(form).Security().CertList().CountCerts(), 1);
    EXPECT_EQ(Pages(form).Security().CertList().UsageCount(), 5) << "an OFTP2 partner's list has the TLS purpose too";

    // Selecting the page hands the partner's address to the certificate list. The record names no
    // port, so the TLS default 6619 is used.
    form.SelectPage("security");
    EXPECT_EQ(Pages(form).Security().CertList().gdHost, "oftp.example.com");
    EXPECT_EQ(Pages(form).Security().CertList().gdPort, 6619u);
    Screenshot(form, "oftp_partner_security_certificates");
    // The address comes from the boxes as they stand, not from the record, and is taken over when
    // the page is selected again.
    Pages(form).General().PortBox().setText("7000");
    form.SelectPage("security");
    EXPECT_EQ(Pages(form).Security().CertList().gdPort, 7000u);
    // A host of blanks counts as no host, and the 7000 still in the port box is then not passed on
    // either.
    Pages(form).General().HostBox().setText(" ");
    form.SelectPage("security");
    EXPECT_EQ(Pages(form).Security().CertList().gdHost, "");
    EXPECT_EQ(Pages(form).Security().CertList().gdPort, 0u) << "no host, no address";
    // The host is put back so that the following OK is stopped by the certificate check and not by
    // a missing host.
    Pages(form).General().HostBox().setText("oftp.example.com");

    EXPECT_FALSE(form.RunOkSequence());
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Receiving signed files is enabled"));
    EXPECT_EQ(form.CurrentPage(), "security");

    Pages(form).Security().FeatureBox(6).click(); // inbound signing off
    // DeleteSelected works on the current item, so the single certificate is made current first.
    Pages(form).Security().CertList().List().setCurrentItem(Pages(form).Security().CertList().List().topLevelItem(0));
    Pages(form).Security().CertList().DeleteSelected();
    EXPECT_FALSE(form.RunOkSequence()) << "the list as edited counts, not what is stored";
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Sending encrypted files is enabled"));
    EXPECT_EQ(CertDB().GetPartnerCertItem(cert_item::kOftp2, partner.keyCode, false), stored)
        << "nothing is stored before the form is saved";
    // An emptied list is stored as an item without references. The item itself still exists, which
    // is why the result can be dereferenced.
    form.SaveCertificates(partner.keyCode);
    EXPECT_TRUE(CertDB().GetPartnerCertItem(cert_item::kOftp2, partner.keyCode, false)->refs.empty());
}

TEST_F(OftpPartnerFormTest, UntouchedCreditsStayZeroWhileAnEditedBoxIsHeldToItsRange) {
    const TestPartner partner = AddOFTPPartner("Passive", [](TOFTPPartnerEdit& p) { p.SetPassiveConn(true); });
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner.keyCode));
    OftpPartnerValues values = LoadOftpPartner(record);
    // The passive flag alone is enough to show the special functions as on, although credits and
    // buffer size are stored as 0.
    EXPECT_TRUE(values.specialFunctions);
    EXPECT_EQ(values.credits, Settings().Get(kWindowSize)) << "0 shows the general setting";
    EXPECT_EQ(values.bufferSize, Settings().Get(kPacketSize));
    // In this baseline credits and buffer size hold the general settings. Below, the credits are
    // equal on both sides and the stored 0 stays; the buffer size differs, so 50000 is written,
    // held to the upper limit of 10000.
    const OftpPartnerValues loaded = values;
    values.bufferSize = 50000;
    SaveOftpPartner(values, loaded, record);
    EXPECT_EQ(record.GetSpecialFuncs().specialWindow, 0);
    EXPECT_EQ(record.GetSpecialFuncs().specialBufSize, 10000);

    // The baseline is still the one first loaded. Switching off writes 0 for the buffer size saved
    // a moment ago instead of keeping 10000.
    values.specialFunctions = false;
    SaveOftpPartner(values, loaded, record);
    EXPECT_EQ(record.GetSpecialFuncs().specialBufSize, 0);
    EXPECT_FALSE(record.GetPassiveConn()) << "switching special functions off resets them";
}

TEST_F(OftpPartnerFormTest, AddressesAndPorts) {
    // SplitAddress takes the port from the text, or fills in the default of the mode when there is
    // none.
    EXPECT_EQ(SplitAddress("host:7000", OftpMode::tcp).port, "7000");
    EXPECT_EQ(SplitAddress("host", OftpMode::tls).port, "6619");
    // JoinAddress leaves out the default port of the mode and a port that is not a number; 7000 is
    // neither and stays.
    EXPECT_EQ(JoinAddress({"host", "3305"}, OftpMode::tcp), "host");
    EXPECT_EQ(JoinAddress({"host", "x"}, OftpMode::tcp), "host");
    EXPECT_EQ(JoinAddress({"host", "7000"}, OftpMode::tls), "host:7000");
    // CheckAddress gives a true result when it has a complaint, so EXPECT_TRUE means refused.
    // Ports 0 and 99999 are outside the range, 65535 is the last one allowed.
    EXPECT_TRUE(CheckAddress({"host", "99999"}, OftpMode::tcp));
    EXPECT_TRUE(CheckAddress({"host", "0"}, OftpMode::tcp));
    EXPECT_FALSE(CheckAddress({"host", "65535"}, OftpMode::tcp));
    // The length is that of the joined address: 36 + 1 for the colon + 4 = 41, over the limit of
    // 40. With 3305 the port is left out and 36 characters remain.
    EXPECT_TRUE(CheckAddress({std::string(36, 'h'), "7000"}, OftpMode::tcp)) << "41 characters do not fit";
    EXPECT_FALSE(CheckAddress({std::string(36, 'h'), "3305"}, OftpMode::tcp));
    // Blanks and hyphens are dropped from the numbers, while the comma between entries and the
    // dots of an IP address are kept.
    EXPECT_EQ(FilterIncomingNumbers("0711 12-34,10.0.0.1"), "07111234,10.0.0.1");
}

TEST_F(OftpPartnerFormTest, CancelStoresNothingAndOkRunsTheChecks) {
    const std::vector<AnsiString> before = Stored(partner_.keyCode);
    {
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner_.keyCode));
        TfmAdressEdit form;
        form.SetPartner(partner_.keyCode);
        form.Load(LoadOftpPartner(record));
        Pages(form).General().NameBox().setText("Changed");
        // exec() blocks, so the rejection is queued beforehand and runs as soon as the dialog's
        // event loop starts.
        QTimer::singleShot(0, [&] { form.reject(); });
        EXPECT_EQ(form.exec(), QDialog::Rejected);
    }
    EXPECT_EQ(Stored(partner_.keyCode), before);

    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner_.keyCode));
    TfmAdressEdit form;
    form.SetPartner(partner_.keyCode);
    form.Load(LoadOftpPartner(record));
    form.show();
    Screenshot(form, "oftp_partner_general");
    // The pages are opened before OK, so the run below also shows that merely looking at them
    // leaves nothing the checks would refuse.
    for (const char* page : {"notes", "file", "special", "security", "edi", "fixnames", "mandant"}) {
        form.SelectPage(page);
        Screenshot(form, std::string("oftp_partner_") + page);
    }
    // The partner as loaded has to pass first; otherwise the refusals below could come from
    // something else than the folder just typed.
    EXPECT_TRUE(form.RunOkSequence()) << testing::PrintToString(Dialogs().Texts());

    // A folder directly below the root is refused as well, not just the root itself.
    Pages(form).General().OutgoingBox().setText("/o");
    EXPECT_FALSE(form.RunOkSequence());
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Root directories are not allowed!"));
    EXPECT_EQ(form.CurrentPage(), "general");

    // Upper case and a trailing slash do not make a different folder: the comparison has to see
    // through both.
    Pages(form).General().OutgoingBox().setText(Pages(form).General().IncomingBox().text().toUpper() + "/");
    EXPECT_FALSE(form.RunOkSequence());
    EXPECT_EQ(Dialogs().Texts().back(), "Incoming and outgoing directories must be different!");
}

TEST_F(OftpPartnerFormTest, ACopyNeitherSharesTheNameNorPassesARootFolderOnYes) {
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner_.keyCode));
    TfmAdressEdit form;
    // The second argument opens the partner as a copy. It then has no identity of its own yet, so
    // the original counts as another partner in the checks for name, SSID and folder.
    form.SetPartner(partner_.keyCode, true);
    form.Load(LoadOftpPartner(record));
    form.show();
    EXPECT_FALSE(form.RunOkSequence());
    EXPECT_EQ(Dialogs().Texts().back(), "A partner with this name already exists.\r\nPlease change the name.");
    EXPECT_FALSE(Pages(form).File().FileCounterButton().isEnabled()) << "the original's counter is not the copy's";

    Pages(form).General().NameBox().setText("Werk 2");
    // Answers are used up in the order they are queued, so they must follow the order of the
    // questions: first the SSID group, then the shared folder. Swapping them would join the group
    // and refuse the folder.
    Dialogs().Answer(TModalResult::mrNo);  // no SSID group for the two
    Dialogs().Answer(TModalResult::mrYes); // use the shared outgoing folder
    EXPECT_TRUE(form.RunOkSequence()) << testing::PrintToString(Dialogs().Texts());
    EXPECT_THAT(Dialogs().Texts(), Contains(HasSubstr("already used by another partner")));

    // The first copy was checked but not saved, so this one again meets just the original as the
    // other user of the SSID and the folder.
    TfmAdressEdit other;
    other.SetPartner(partner_.keyCode, true);
    other.Load(LoadOftpPartner(record));
    other.show();
    Pages(other).General().NameBox().setText("Werk 3");
    Pages(other).General().OutgoingBox().setText("/");
    Dialogs().Answer(TModalResult::mrNo);
    EXPECT_FALSE(other.RunOkSequence()) << "the validity test runs whatever the answer about sharing";

    // No to sharing the folder keeps the form open, and no empty error box follows the question.
    Pages(other).General().OutgoingBox().setText(QString::fromStdString(record.GetDirOutgoing()));
    // Counting from here shows that exactly the two questions appear. A third dialog would be an
    // error box after the operator has already answered No.
    const std::size_t shown = Dialogs().Shown().size();
    Dialogs().Answer(TModalResult::mrNo); // no SSID group
    Dialogs().Answer(TModalResult::mrNo); // not the shared folder
    EXPECT_FALSE(other.RunOkSequence());
    EXPECT_EQ(Dialogs().Shown().size(), shown + 2) << testing::PrintToString(Dialogs().Texts());
    EXPECT_EQ(other.CurrentPage(), "general");
}

TEST_F(OftpPartnerFormTest, AnAddressThatWouldBeCutIsRefusedForADisabledPartnerToo) {
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner_.keyCode));
    TfmAdressEdit form;
    form.SetPartner(partner_.keyCode);
    form.Load(LoadOftpPartner(record));
    form.show();
    // 36 characters fit by themselves; with ":7000" the joined address has 41, one more than the
    // column takes.
    Pages(form).General().HostBox().setText(QString(36, 'h'));
    Pages(form).General().PortBox().setText("7000");
    EXPECT_FALSE(form.RunOkSequence());
    EXPECT_EQ(Dialogs().Texts().back(), "The address must not be longer than 40 characters.");
    // Where no window has the focus, no widget can have it either, so the position is then not
    // checked.
    EXPECT_TRUE(Pages(form).General().PortBox().hasFocus() || !QApplication::focusWindow())
        << "the port makes it too long";

    // The box is found by its caption, so a changed caption would leave the partner enabled and
    // the next expectation would no longer test a disabled one.
    for (QCheckBox* box : form.findChildren<QCheckBox*>())
        if (box->text() == "Partner enabled")
            box->setChecked(false);
    EXPECT_FALSE(form.RunOkSequence()) << "a disabled partner skips the checks, not the column's width";
    // 3305 is the default and is not stored, which brings the address back to 36 characters.
    Pages(form).General().PortBox().setText("3305");
    EXPECT_TRUE(form.RunOkSequence()) << testing::PrintToString(Dialogs().Texts());
}

TEST_F(OftpPartnerFormTest, FeaturesRaiseTheProtocolAndVariableRecordsForceLineFeeds) {
    const TestPartner partner = AddOFTPPartner("Old", [](TOFTPPartnerEdit& p) {
        // The partner starts below 2.0 and with negotiation on, so both the raised version and the
        // cleared box are visible changes.
        p.SetFlagsField(PartnerFlag::ProtocolLevel, '2');
        p.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'Y');
        TSpecialFuncs& funcs = p.ChangeSpecialFuncs();
        funcs.fileFormat = TOdetFileFormat::offVariable;
    });
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner.keyCode));
    TfmAdressEdit form;
    form.Load(LoadOftpPartner(record));
    form.show();
    // Inbound compression needs 2.0. Switching it on raises the version, turns negotiation off and
    // tells the operator so.
    Pages(form).Security().FeatureBox(7).click(); // inbound compressed files
    EXPECT_EQ(Pages(form).Special().ProtocolList().currentText(), "2.0");
    EXPECT_FALSE(Pages(form).Special().NegotiableBox().isChecked());
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Protocol version has been adjusted."));
    Pages(form).Security().FeatureBox(7).click();
    EXPECT_TRUE(Pages(form).Special().NegotiableBox().isChecked()) << "back to how it opened";

    form.SelectPage("file");
    // The variable format forces line feeds: the box is checked and locked although the partner
    // has not chosen them.
    EXPECT_TRUE(Pages(form).File().ExtendedFileSettingsBox().isChecked());
    EXPECT_TRUE(Pages(form).File().SetCRLFBox().isChecked());
    EXPECT_FALSE(Pages(form).File().SetCRLFBox().isEnabled());
    // Leaving the variable format has to bring back the partner's own choice, off here. Otherwise
    // the forced value would be saved as if the operator had picked it.
    Pages(form).File().FormatButton(TOdetFileFormat::offText).click();
    EXPECT_FALSE(Pages(form).File().SetCRLFBox().isChecked()) << "the partner's own choice again";
    EXPECT_FALSE(form.Values().setCRLF);
}

// A level that the list does not know shows as 1.2 whatever the form showed before; saving writes it only once the
// operator picks a level, as it writes every value only when changed.
TEST_F(OftpPartnerFormTest, AFormReusedForAnotherPartnerShowsAnUnknownLevelAs12) {
    // Level '4' is known and shows as 1.4. It is loaded first so that a list left untouched for
    // the unknown '3' would still read 1.4 and fail the second pass.
    const TestPartner first =
        AddOFTPPartner("First", [](TOFTPPartnerEdit& p) { p.SetFlagsField(PartnerFlag::ProtocolLevel, '4'); });
    const TestPartner second =
        AddOFTPPartner("Second", [](TOFTPPartnerEdit& p) { p.SetFlagsField(PartnerFlag::ProtocolLevel, '3'); });
    TfmAdressEdit form;
    for (const auto& [partner, shown, kept] : {std::tuple{first, "1.4", '4'}, std::tuple{second, "1.2", '1'}}) {
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner.keyCode));
        form.Load(LoadOftpPartner(record));
        EXPECT_EQ(Pages(form).Special().ProtocolList().currentText().toStdString(), shown);
        EXPECT_EQ(form.Values().protocol, kept);
    }
    form.show();
    form.SelectPage("special");
    Screenshot(form, "oftp_partner_unknown_level");
    // Picking an entry changes the level the form returns: index 1 is 1.3, which is stored as '2'.
    Pages(form).Special().ProtocolList().setCurrentIndex(1);
    EXPECT_EQ(form.Values().protocol, '2') << "1.3 picked";
}

TEST_F(OftpPartnerFormTest, InManualModeTheFormKeepsItsDesignSizeAndStoresNone) {
    // The mode is set before the form is created, because it decides the form's initial size.
    GetServices().Add<TPartnerEditPages>().manualMode = true;
    const int storedWidth = Settings().Get(kPartnerWidth);
    {
        TfmAdressEdit form;
        form.show();
        EXPECT_EQ(form.size(), QSize(800, 650));
        // The form is resized and then destroyed at the end of the block, so the setting is read
        // again only when the form has had its chance to store 900.
        form.resize(900, 700);
    }
    EXPECT_EQ(Settings().Get(kPartnerWidth), storedWidth);
}

TEST_F(OftpPartnerFormTest, ABoxIsCheckedWhenTheOperatorMovesOnButNotForOkOrCancel) {
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner_.keyCode));
    TfmAdressEdit form;
    form.SetPartner(partner_.keyCode);
    form.Load(LoadOftpPartner(record));
    form.show();
    form.activateWindow();
    // Focus changes reach the boxes only in an active window. Without this wait the checks on
    // leaving a box might not run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The text is deleted by a key press in the focused box, as an operator would do it; the box
    // keeps the focus, so the next setFocus elsewhere is what leaves it.
    const auto clear = [](QLineEdit& box) {
        box.setFocus();
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Delete);
    };
    const std::size_t shown = Dialogs().Shown().size();
    clear(Pages(form).General().NameBox());
    Pages(form).General().HostBox().setFocus();
    ASSERT_EQ(Dialogs().Shown().size(), shown + 1);
    EXPECT_EQ(Dialogs().Texts().back(), "The partner name cannot be empty!");
    // The focus may return only after further events have run, so the check is repeated for a
    // while instead of being made once.
    QTRY_VERIFY(Pages(form).General().NameBox().hasFocus()); // back in the box
    Pages(form).General().NameBox().setText("Werk");

    clear(Pages(form).General().OwnPasswordBox());
    // Leaving an empty password box for Cancel must not raise a message, so the count stays at the
    // one dialog shown for the name.
    form.CancelButton().setFocus();
    EXPECT_EQ(Dialogs().Shown().size(), shown + 1) << "Cancel always works";
    // The box is cleared while Cancel has the focus, then left for an ordinary box, which brings
    // the check back.
    clear(Pages(form).General().OutgoingBox());
    Pages(form).General().NameBox().setFocus();
    EXPECT_EQ(Dialogs().Texts().back(), "Please enter a full path, including drive letter or UNC name.");
}

TEST_F(OftpPartnerFormTest, APastedPasswordIsCutFilteredAndUpperCased) {
    TfmAdressEdit form;
    form.show();
    // The asterisk is filtered out before the cut to 8 characters. Cutting first would keep
    // "ab*cdefg" and leave just seven letters, ABCDEFG.
    QApplication::clipboard()->setText("ab*cdefghijk");
    Pages(form).General().OwnPasswordBox().clear();
    QTest::keySequence(&Pages(form).General().OwnPasswordBox(), QKeySequence::Paste);
    EXPECT_EQ(Pages(form).General().OwnPasswordBox().text().toStdString(), "ABCDEFGH");
}

TEST_F(OftpPartnerFormTest, FileCounterPromptShowsTheNextNumber) {
    // The store holds the last number used while the prompt shows the next one: entering 1 stores
    // 0, and a counter not yet stored shows 1. The default of -1 tells a stored 0 from a missing
    // value. A refused entry such as "12a" leaves the old value.
    const std::string path = ReceiveCounterPath(partner_.keyCode);
    EXPECT_EQ(NextCounterValue(path), 1);
    EXPECT_TRUE(SetNextCounterValue(path, "1"));
    EXPECT_EQ(Settings().GetGlobalDef(path, -1), 0);
    EXPECT_FALSE(SetNextCounterValue(path, "12a"));
    EXPECT_EQ(Settings().GetGlobalDef(path, -1), 0);
}

TEST_F(OftpPartnerFormTest, FixNameRulesAreCheckedTrimmedAndListed) {
    // CheckFixNameLine gives a true result for a complaint, hence the negation below. 26
    // characters is the longest name, and a comma in the SFID is refused.
    const struct {
        TFixNameLine line;
        bool accepted;
    } cases[] = {
        {{.fixedName = AnsiString(26, 'F')}, true},
        {{.fixedName = AnsiString(27, 'F')}, false},
        {{.fixedName = "NAME", .sfid = "O0013,X"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!CheckFixNameLine(c.line), c.accepted) << c.line.fixedName.size();

    TfmEditFixName dialog;
    // With its blanks the text has 30 characters and would be too long; trimmed it has exactly the
    // 26 allowed.
    dialog.FixNameBox().setText(QString("  ") + QString(26, 'N') + "  ");
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "blanks are trimmed before the length test";
    Screenshot(dialog, "fix_name_rule");

    TfmAdressEdit form;
    form.Load(OftpPartnerValues{});
    // EditFixName opens a modal dialog and returns when it closes. The timer has to be set before
    // the call, so that the dialog's own event loop runs the entry and accepts it.
    QTimer::singleShot(0, [] {
        auto* shown = dynamic_cast<TfmEditFixName*>(QApplication::activeModalWidget());
        shown->FixNameBox().setText("ORDERS");
        shown->TryAccept();
    });
    Pages(form).FixNames().EditFixName(false);
    ASSERT_EQ(Pages(form).FixNames().FixNames().topLevelItemCount(), 1) << "editing with nothing selected adds a rule";
    EXPECT_EQ(form.Values().fixedNames->Lines().front().fixedName, "ORDERS");
    // DeleteFixName works on the current rule. With the last rule gone, the values hold no table
    // instead of an empty one.
    Pages(form).FixNames().FixNames().setCurrentItem(Pages(form).FixNames().FixNames().topLevelItem(0));
    Pages(form).FixNames().DeleteFixName();
    EXPECT_FALSE(form.Values().fixedNames) << "an empty list stores no table";
}

TEST_F(OftpPartnerFormTest, SortingTheFixedNamesKeepsTheOrderInWhichTheRulesApply) {
    OftpPartnerValues values;
    TFixedFileNames rules;
    // The rules are added against the alphabet, so the sorted list and the stored order differ.
    // Storing the sorted order would move the mask "*", which fits every name, ahead of "*.edi".
    rules.Add({.description = "Zeta", .mask = "*.edi", .fixedName = "EDI"});
    rules.Add({.description = "Alpha", .mask = "*", .fixedName = "ANY"});
    values.fixedNames = rules;
    TfmAdressEdit form;
    form.Load(values);
    EXPECT_EQ(Pages(form).FixNames().FixNames().topLevelItem(0)->text(0).toStdString(), "Alpha")
        << "listed by description";
    const auto order = [&] {
        std::vector<std::string> names;
        // The values are kept in a local so that they outlive the loop over their lines.
        const OftpPartnerValues shown = form.Values();
        for (const TFixNameLine& line : shown.fixedNames->Lines())
            names.push_back(ToUtf8(line.description));
        return names;
    };
    EXPECT_THAT(order(), ::testing::ElementsAre("Zeta", "Alpha")) << "stored as the partner had them";

    QTimer::singleShot(0, [] {
        auto* shown = dynamic_cast<TfmEditFixName*>(QApplication::activeModalWidget());
        shown->FixNameBox().setText("EVERYTHING");
        shown->TryAccept();
    });
    // Row 0 of the sorted list is rule 1 of the stored order. The edit therefore has to be led
    // back to the rule's own place, which the check of Lines()[1] below confirms.
    Pages(form).FixNames().FixNames().setCurrentItem(Pages(form).FixNames().FixNames().topLevelItem(0)); // "Alpha"
    Pages(form).FixNames().EditFixName(false);
    EXPECT_THAT(order(), ::testing::ElementsAre("Zeta", "Alpha")) << "an edited rule keeps its place";
    EXPECT_EQ(form.Values().fixedNames->Lines()[1].fixedName, "EVERYTHING");
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(OftpPartnerFormTest, TheEngdatPageShowsAndStoresThePartnersSettings) {
    // The ENGDAT services are registered before Start, and the manager is asked for after it.
    RegisterEngdat(GetServices());
    Start();
    TEngdatManager* store = EngDatManager();
    ASSERT_NE(store, nullptr);
    RegisterEngdatPartnerPage();
    // Resets the page factory when the test ends, also when an ASSERT leaves it early, so that
    // forms in later tests do not get an ENGDAT page.
    const struct Unregister {
        ~Unregister() { EngdatPartnerPages() = nullptr; }
    } unregister;
    const TestPartner partner =
        AddOFTPPartner("Cad", [](TOFTPPartnerEdit& p) { p.SetFlagsField(PartnerFlag::EngDatVersion, '1'); });
    {
        // The settings are written as version 1, matching the flag of the partner, and SaveData
        // puts them into the file that the snapshots below read.
        auto set = store->CreateEngDatSet(partner.keyCode, TEngDatVersion::V1Type);
        set->SDE().SetField(0, "Body shop");
        set->RDE().SetField(0, "Design office");
        set->Enhanced().SetField(EnhancedField::Font, "UNOB");
        store->SaveData();
    }
    // Compares the file byte by byte, so rewriting the same settings in another form would count
    // as a change too.
    const auto storedFile = [store] {
        const Bytes bytes = ReadFile(store->FileName());
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string storeBefore = storedFile();
    const std::vector<AnsiString> before = Stored(partner.keyCode);

    // Does what EditAndSave does, with the ENGDAT settings loaded and saved as well. SaveEngdat
    // takes the record and comes before SaveCurrentSet, so that a version changed on the page is
    // stored with the partner.
    const auto edit = [&](const std::function<void(TfmAdressEdit&)>& change) {
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner.keyCode));
        const OftpPartnerValues loaded = LoadOftpPartner(record);
        TfmAdressEdit form;
        form.SetPartner(partner.keyCode);
        form.Load(loaded);
        form.LoadEngdat(record);
        form.show();
        auto* tree = form.findChild<QTreeWidget*>();
        const QList<QTreeWidgetItem*> nodes = tree->findItems("ENGDAT", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(nodes.size(), 1);
        // The ENGDAT page is opened through its node in the tree, as an operator would, before the
        // change runs on its widgets.
        tree->setCurrentItem(nodes.front());
        change(form);
        SaveOftpPartner(form.Values(), loaded, record);
        form.SaveEngdat(record);
        record.SaveCurrentSet();
    };
    // The first pass changes nothing. It shows that the stored name reaches its box, and that
    // opening and saving leave both the partner and the ENGDAT file as they were.
    edit([](TfmAdressEdit& form) {
        auto* sender = form.findChild<QWidget*>("frSDEV1");
        ASSERT_TRUE(sender);
        auto* partyName = sender->findChild<QLineEdit*>("Edit_V1V2SDEPartyname");
        ASSERT_TRUE(partyName);
        EXPECT_EQ(partyName->text(), "Body shop");
        SaveScreenshot(form, "oftp-partner-engdat");
    });
    EXPECT_EQ(Stored(partner.keyCode), before);
    EXPECT_EQ(storedFile(), storeBefore);

    // Choosing another version is the sole edit. The partner's flag must follow to '3', and the
    // receiver's name entered for version 1 must be carried over into the version 3 settings.
    edit([](TfmAdressEdit& form) { form.findChild<QComboBox*>("ComboBox_EngDatVersion")->setCurrentIndex(3); });
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner.keyCode));
    EXPECT_EQ(record.GetFlagField(PartnerFlag::EngDatVersion), '3');
    const XmlDocument saved = XmlDocument::LoadFile(store->FileName());
    // What was field 0 of the version 1 receiver is found in version 3 as the party name of the
    // first contact.
    EXPECT_EQ(saved
                  .SelectNode("/partnerdb/partner[@key=" + XPathLiteral(partner.keyCode) +
                              "]/engdat[@version='3']/rde/contact1/partyname")
                  .Text(),
              "Design office");

    // A copy of the partner gets the settings under its own key, and the original keeps them.
    const std::unique_ptr<EngdatPartnerPage> page = EngdatPartnerPages()();
    // Loading under one key and saving under another is how a copy gets its settings. Save returns
    // the version, which is '3' here.
    page->Load(partner.keyCode, '3');
    EXPECT_EQ(page->Save("COPY1"), '3');
    const XmlDocument copied = XmlDocument::LoadFile(store->FileName());
    // Both keys are looked up in the file, since moving the settings to the copy instead of
    // copying them would satisfy the new key alone.
    for (const std::string& key : {std::string("COPY1"), partner.keyCode})
        EXPECT_EQ(copied
                      .SelectNode("/partnerdb/partner[@key=" + XPathLiteral(key) +
                                  "]/engdat[@version='3']/rde/contact1/partyname")
                      .Text(),
                  "Design office")
            << key;
}

} // namespace
} // namespace qx5::test
