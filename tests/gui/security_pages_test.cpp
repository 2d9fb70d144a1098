/*
 * Tests the option pages for security, trusted issuers, trust lists and OFTP, together with the
 * functions behind them that judge addresses, signers and issuers. The fixture starts the security
 * services, opens a page the way the options dialog would and hands out its controls, tree rows
 * and usable tool bar actions. Tests prepare the settings or certificate stores first, then open
 * the page, act on it, and look at both the page and the stores. Questions are answered by a reply
 * that is scripted before the action that asks them. Modal dialogs are handled by a timer that is
 * queued before the click that opens them.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/option_pages/oftp_page.h"
#include "gui/partner_widgets/odette_codes.h"
#include "gui/security/security_pages.h"
#include "gui/security/trust_list_page.h"
#include "gui/security/trusted_issuers_page.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "jobs/list/job_list.h"
#include "platform/pki/certificate_files.h"
#include "security/support/security_fixture.h"
#include "security/tsl/tsl_store_list.h"
#include "security/validation/security_settings.h"
#include "support/locations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

/// A settings page as the options dialog shows it, with the controls found by their captions.
class PageTest : public GuiTest {
protected:
    // The pages work on the certificate stores, so the security services must run before a page is
    // opened.
    PageTest() { StartSecurity(GetServices()); }

    // Loads the values before the page gets its tool bar and is shown. A second call destroys the
    // earlier page, and with it the controls that references from it point to.
    OptionPage& Open(const OptionSheet& sheet) {
        page_ = sheet.createFrame();
        page_->resize(720, 560);
        page_->LoadOptions();
        page_->BeforeShow(toolBar_);
        page_->show();
        return *page_;
    }
    QCheckBox& Box(const std::string& caption) {
        for (QCheckBox* box : page_->findChildren<QCheckBox*>())
            if (box->text().toStdString() == caption)
                return *box;
        throw std::runtime_error("no box " + caption);
    }
    // Counts by position among the page's spin boxes. On the OFTP page 0 is the window size, 1 the
    // packet size and 3 the dial limit, so a box inserted before them shifts these numbers.
    QSpinBox& Spin(int index) { return *page_->findChildren<QSpinBox*>().at(index); }
    QTreeView& View() { return *page_->findChild<QTreeView*>(); }
    // The cast is unchecked, so the view must hold the TreeListModel itself and not a proxy model
    // around it.
    TreeListModel& Model() { return *static_cast<TreeListModel*>(View().model()); }
    /// The captions of the tool bar's actions that can be used now.
    std::vector<std::string> Enabled() {
        std::vector<std::string> captions;
        for (QAction* action : toolBar_.actions())
            if (!action->isSeparator() && action->isEnabled())
                captions.push_back(action->text().toStdString());
        return captions;
    }
    // Makes the row the current one, since the usable actions depend on it.
    void Select(const TreeRow& row) { View().setCurrentIndex(Model().IndexOf(row)); }

    // Declared before the page, so that it is destroyed after it: the page has been given this
    // tool bar in BeforeShow.
    QToolBar toolBar_;
    std::unique_ptr<OptionPage> page_;
    TestPki pki;
};

TEST(SecurityPages, TslAddressesAndRows) {
    for (const auto& [text, valid] : {std::pair{"https://tsl.example.org/list.xml", true},
                                      {"HTTP://tsl.example.org", true},
                                      {"tsl.example.org/list.xml", false},
                                      {"ftp://tsl.example.org/list.xml", false},
                                      {"https://", false},
                                      {"", false}})
        EXPECT_EQ(IsTslAddress(text), valid) << text;

    // No update times are set, which the row shows as "-". The error text holds a line break, and
    // the row must show it in the form that Shown() gives.
    TSLInfo info{.procState = TTSLProcessingState::tpsError, .lastError = {.text = "Download failed\r\nNo route"}};
    TslRowText row = DescribeTsl(info, "Odette", {}, true);
    EXPECT_EQ(row.image, Ico::error);
    EXPECT_EQ(row.lastUpdate, "-");
    EXPECT_EQ(row.nextUpdate, "-");
    EXPECT_EQ(row.error, info.lastError.Shown());
    EXPECT_TRUE(row.issuers.empty());
    // The error text is still there, but the icon goes by the state. With this state the last
    // argument decides between the active icon and the one for lists that are off.
    info.procState = TTSLProcessingState::tpsNotReady;
    EXPECT_EQ(DescribeTsl(info, "Odette", {}, true).image, Ico::active);
    EXPECT_EQ(DescribeTsl(info, "Odette", {}, false).image, Ico::trustListOff);
}

// A list whose download failed says so in the language in force when its row is shown, not in that of the update.
TEST(SecurityPages, ATslDownloadErrorFollowsTheLanguage) {
    TestApplication();
    BindCatalogues(BuildDir() / "share/qx5/locale");
    const std::string uri = "https://tsl.example.org/list.xml";
    // The error is made while English is in force and is not changed afterwards, so the German
    // text below can only arise when the row is described.
    const TSLInfo info{.procState = TTSLProcessingState::tpsError,
                       .lastError = TSLError::Of(Format(Tr(kTslDownloadFailed), uri), uri)};
    EXPECT_EQ(DescribeTsl(info, "Odette", {}, true).error, "Error downloading TSL from \"" + uri + "\"");
    UseLanguage("de");
    EXPECT_EQ(DescribeTsl(info, "Odette", {}, true).error, "Fehler beim Herunterladen der TSL von \"" + uri + "\"");
    UseLanguage("en");
    // A text that is not the known download message cannot be put into another language and comes
    // back unchanged.
    EXPECT_EQ(TSLError::Of("Sorry", uri).Shown(), "Sorry") << "another error as logged";
}

TEST_F(PageTest, TheSecurityPageWritesItsFiveBoxesAndTiesTheUnsecureDownloadToTheLists) {
    Open(SecurityOptionSheet());
    QCheckBox& tsls = Box("Use TSLs (Trusted Service Status Lists)");
    QCheckBox& unsecure = Box("Download Odette TSL via unsecure HTTP connection (not recommended!)");
    EXPECT_FALSE(tsls.isChecked());
    // The unsecure download makes sense only with the lists in use, so its box is disabled until
    // theirs is checked.
    EXPECT_FALSE(unsecure.isEnabled());
    EXPECT_TRUE(Box("Use !QX5 default issuer certificates").isChecked());
    tsls.setChecked(true);
    EXPECT_TRUE(unsecure.isEnabled());
    EXPECT_TRUE(page_->Modified());
    Screenshot(*page_, "options-security");
    // Switched off again before saving, so kUseTSL must be stored as false although the box was on
    // for a while.
    tsls.setChecked(false);
    Box("Use Windows certificate store").setChecked(true);
    Box("Mandatory revocation check").setChecked(true);
    page_->SaveOptions();
    EXPECT_FALSE(page_->Modified());
    EXPECT_FALSE(Settings().Get(kUseTSL));
    EXPECT_TRUE(Settings().Get(kUseWinStore));
    EXPECT_TRUE(Settings().Get(kMandatoryRevocationCheck));
    // This box was not touched, so saving must write back the value it was loaded with.
    EXPECT_TRUE(Settings().Get(kUseQX5Store));
}

TEST_F(PageTest, OnlyUserIssuersCanBeDeletedAndDeletingAsksFirst) {
    // Added before the page opens, so that it is among the rows the page loads.
    CertDB().AddCertificate(pki.Authority("Partner Root").cert, TCertDBStore::csUserCA);
    Open(SecurityCertsOptionSheet());
    const TreeRow& user = *Model().Root().Children().at(0);
    ASSERT_EQ(user.Content().caption, "User defined issuer certificates");
    ASSERT_EQ(user.Children().size(), 1U);
    // Selects the second group, which is not the operator's own, so no delete action is offered.
    Select(*Model().Root().Children().at(1));
    EXPECT_THAT(Enabled(), ElementsAre("Add certificate", "View certificate"));
    Select(*user.Children().front());
    EXPECT_THAT(Enabled(), ElementsAre("Add certificate", "View certificate", "Delete certificate"));
    Screenshot(*page_, "options-trusted-issuers");

    Dialogs().Answer(TModalResult::mrNo);
    // The delete action is the last on the tool bar. Its question comes while trigger() runs, so
    // the answer is scripted beforehand.
    toolBar_.actions().back()->trigger();
    EXPECT_EQ(CertDB().GetCertRefsFromStore(TCertDBStore::csUserCA).size(), 1U);
    // The row is taken from the model anew instead of through the earlier reference, which might
    // not outlast a reload of the tree.
    Select(*Model().Root().Children().at(0)->Children().front());
    Dialogs().Answer(TModalResult::mrYes);
    toolBar_.actions().back()->trigger();
    // The certificate must be gone from the store as well as from the tree.
    EXPECT_TRUE(CertDB().GetCertRefsFromStore(TCertDBStore::csUserCA).empty());
    EXPECT_TRUE(Model().Root().Children().at(0)->Children().empty());
}

TEST_F(PageTest, AnIssuerIsAddedOnceAndAShippedOneOnlyWhenTheOperatorSaysSo) {
    const Certificate root = pki.Authority("Root").cert;
    EXPECT_TRUE(AddTrustedIssuer(root));
    // The second attempt is turned down with a message, and the store still holds one certificate.
    EXPECT_FALSE(AddTrustedIssuer(root));
    EXPECT_EQ(Dialogs().Texts().back(),
              "The selected certificate is already present in the user defined certificates.");
    EXPECT_EQ(CertDB().GetCertRefsFromStore(TCertDBStore::csUserCA).size(), 1U);

    const Certificate shipped = pki.Authority("Shipped Root").cert;
    // The default issuers come from this file in the data folder. They are read when the services
    // start, hence the reopening and the second StartSecurity.
    PutFile("$DATA$\\standard.p7b", WriteCertificateBag({shipped}));
    Reopen();
    StartSecurity(GetServices());
    // Without the certificate among the defaults no question would come, and the answers below
    // would prove nothing.
    ASSERT_TRUE(CertDB().IsCertificatePresent(shipped, TCertDBStore::csDefaultCA));
    Dialogs().Answer(TModalResult::mrNo);
    EXPECT_FALSE(AddTrustedIssuer(shipped));
    // A yes adds it to the user's store, though it is already among the default ones.
    Dialogs().Answer(TModalResult::mrYes);
    EXPECT_TRUE(AddTrustedIssuer(shipped));
    EXPECT_TRUE(CertDB().IsCertificatePresent(shipped, TCertDBStore::csUserCA));
    EXPECT_EQ(Dialogs().Shown().back().title, "Certificate already in default certificates");
}

TEST_F(PageTest, AListsSignerIsTrustedOnlyWhenItHoldsUp) {
    // Only the second authority is put into a store. A signer issued by the first is therefore
    // refused, and one issued by the second is accepted.
    const Identity stranger = pki.Authority("Stranger");
    const Identity trusted = pki.Authority("Known CA");
    CertDB().AddCertificate(trusted.cert, TCertDBStore::csUserCA);
    EXPECT_TRUE(MayTrustSigner(stranger.cert)) << "a root stands for itself";
    EXPECT_FALSE(MayTrustSigner(pki.Issue(stranger, {.name = "List signer"}).cert));
    EXPECT_TRUE(MayTrustSigner(pki.Issue(trusted, {.name = "List signer"}).cert));
}

TEST_F(PageTest, AnAddedListCanBeDeletedButOdettesCannot) {
    TTSLStoreList& list = *CertDB().Trust().TSLList();
    // A loopback address, so that even an attempted download would not leave this machine.
    list.Add("https://127.0.0.1:9/partner-list.xml");
    Open(SecuritySourcesOptionSheet());
    // Odette's own list and the one just added.
    ASSERT_EQ(Model().Root().Children().size(), 2U);
    // Searches for part of a caption in the rows as they are at the time of the call, and throws
    // when none matches.
    const auto rowOf = [&](const std::string& name) {
        for (const RowRef& row : Model().Root().Children())
            if (row->Content().caption.find(name) != std::string::npos)
                return row;
        throw std::runtime_error("no row " + name);
    };
    Select(*rowOf("Odette"));
    EXPECT_THAT(Enabled(), ElementsAre("Add TSL")) << "no update while the lists are off, no delete of Odette's";
    Select(*rowOf("partner-list"));
    EXPECT_THAT(Enabled(), ElementsAre("Add TSL", "Delete"));
    Screenshot(*page_, "options-tsls");

    Dialogs().Answer(TModalResult::mrYes);
    for (QAction* action : toolBar_.actions())
        if (action->text() == "Delete")
            action->trigger();
    // One list is left both in the store and on the page, so the deletion reached the two of them.
    EXPECT_EQ(list.Stores().size(), 1U);
    EXPECT_EQ(Model().Root().Children().size(), 1U);
    EXPECT_EQ(Dialogs().Shown().back().title, "Delete entry?");
}

TEST_F(PageTest, TheOftpPageKeepsValuesInTheirRanges) {
    // Two stored values lie outside what the page allows: 500 is brought down to 100 and 64 up to
    // 128, and saving writes the corrected numbers back. The 7 is in range.
    Settings().Set(kWindowSize, 500);
    Settings().Set(kPacketSize, 64);
    Settings().Set(kLimitedTriesValue, 7);
    const AnsiString ssid = TOwnStationInfo::GetOwnOdetteID();
    Open(OftpOptionSheet());
    EXPECT_EQ(Spin(0).value(), 100);
    EXPECT_EQ(Spin(1).value(), 128);
    EXPECT_EQ(page_->findChild<QLineEdit*>("ssid")->text().toStdString(), ToUtf8(ssid));
    EXPECT_FALSE(Spin(3).isEnabled()) << "the dial limit's value follows its box";
    Box("Dial limit").setChecked(true);
    EXPECT_TRUE(Spin(3).isEnabled());
    Screenshot(*page_, "options-oftp");
    // The limit is off when the page is saved, yet its value of 7 must survive, so that switching
    // it on again finds the old number.
    Box("Dial limit").setChecked(false);
    // The position in the list is what gets stored, so the order of the entries must not change.
    page_->findChild<QComboBox*>()->setCurrentIndex(3);
    page_->SaveOptions();
    EXPECT_EQ(Settings().Get(kWindowSize), 100);
    EXPECT_EQ(Settings().Get(kPacketSize), 128);
    EXPECT_EQ(Settings().Get(kLimitedTriesValue), 7);
    EXPECT_EQ(Settings().Get(kEERPSending), 3);
    // The ID was shown but not edited, so saving must leave it as it was.
    EXPECT_EQ(TOwnStationInfo::GetOwnOdetteID(), ssid);

    // The lower end of the range: 0 is raised to 1. The same page is loaded a second time, which
    // must refresh its controls.
    Settings().Set(kWindowSize, 0);
    page_->LoadOptions();
    EXPECT_EQ(Spin(0).value(), 1);
}

TEST_F(PageTest, AnEditedOwnOdetteIdIsStoredOnSave) {
    Open(OftpOptionSheet());
    QLineEdit& ssid = *page_->findChild<QLineEdit*>("ssid");
    // Opens the ID dialog with the page's tool button, types into it and closes it. The click
    // returns only when the dialog has closed, so the timer has to be queued first to act from
    // inside the dialog's event loop.
    const auto edit = [&](const std::string& typed, bool accept) {
        QTimer::singleShot(0, [&, typed, accept] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            Screenshot(*dialog, "options-oftp-edit-ssid");
            dialog->findChild<TfrOdetteCodes*>()->SSIDSimple().SetText(ToAnsi(typed));
            accept ? dialog->accept() : dialog->reject();
        });
        page_->findChild<QToolButton*>()->click();
    };
    // The cancelled round types the same ID as the accepted one, so the Modified flag can only
    // differ because of how the dialog was closed.
    edit("O0013NEWSTATION", false);
    EXPECT_FALSE(page_->Modified()) << "cancelled";
    edit("O0013NEWSTATION", true);
    EXPECT_TRUE(page_->Modified());
    // Compared without surrounding blanks, so that padding of the ID does not matter.
    EXPECT_EQ(Trim(ssid.text().toStdString()), "O0013NEWSTATION");
    // Accepting the dialog changes only the page; the station's own ID is compared after the page
    // is saved.
    page_->SaveOptions();
    EXPECT_EQ(Trim(ToUtf8(TOwnStationInfo::GetOwnOdetteID())), "O0013NEWSTATION");
}

} // namespace
} // namespace qx5::test
