/*
 * Makes a self-signed certificate through the AS2 option page and checks that the server can
 * listen with it. The fixture registers the services that the page and the handler use. The test
 * then opens the page, drives the modal wizard from a timer, saves, reads the certificate back
 * from the database and starts a handler on it.
 */
#include "as2/as2_settings.h"
#include "as2/lines/as2_handler.h"
#include "as2/support/as2_fixture.h"
#include "channels/channel_lock.h"
#include "channels/handler_registry.h"
#include "common/startup/odette_init.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/support/cert_wizard_pages.h"
#include "gui/support/gui_fixture.h"
#include "gui/transports/as2_option_page.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <thread>

namespace qx5::test {
namespace {

using enum WizardPage;

class AS2OptionPageTest : public GuiTest {
protected:
    AS2OptionPageTest() {
        StartSecurity(GetServices());
        GetServices().Add<L3HandlerRegistry>();
        GetServices().Add<ChannelLock>();
        RegisterAS2(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("AS2"));
    }

    /// "Create self signed certificate", through to "Finish", as the operator goes.
    static void MakeSelfSigned(TfmSelectCertWizard& wizard) {
        wizard.ChooseMethod(TSelectCertMethod::scmCreateSelfSigned);
        wizard.Next();
        ASSERT_EQ(wizard.Page(), tshSelectFields);
        Pages(wizard).SetFields({"as2.example.com", "", "Köln", "Velmora Software", "edi@example.com", "DE", "",
                                 "as2.example.com", "", ""});
        for (const WizardPage next : {tshAlternativeSubject, tshSelectAlgorithm, tshGenerateCert}) {
            wizard.Next();
            ASSERT_EQ(wizard.Page(), next);
        }
        // The page changes when PollGeneration finds the key and certificate done, so the loop has
        // to keep calling it. Leaving for a page other than the preview fails the next assertion.
        while (wizard.Page() == tshGenerateCert) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            wizard.PollGeneration();
        }
        ASSERT_EQ(wizard.Page(), tshCertPreview);
        Screenshot(wizard, "as2-own-certificate-preview");
        ASSERT_TRUE(wizard.NextButton().isEnabled()) << "an own certificate with its key is taken";
        wizard.Next();
        ASSERT_EQ(wizard.Page(), tshUsages);
        wizard.Next();
    }
};

// An own certificate made on the AS2 page is one with its key: the server presents it.
TEST_F(AS2OptionPageTest, AnOwnCertificateMadeOnThePageStartsTheServer) {
    std::unique_ptr<OptionPage> page = AS2OptionSheet().createFrame();
    page->LoadOptions();
    page->resize(760, 720);
    page->show();
    TfrSimpleCertList* list = nullptr;
    for (QWidget* child : page->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<TfrSimpleCertList*>(child))
            list = found;
    ASSERT_NE(list, nullptr);
    list->List().setCurrentItem(list->List().topLevelItem(0));

    bool finished = false;
    // The click on the Add button below blocks in the wizard's own event loop. The timer must
    // therefore be set beforehand; it fires inside that loop, where the wizard is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* wizard = dynamic_cast<TfmSelectCertWizard*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        MakeSelfSigned(*wizard);
        // A failed ASSERT in MakeSelfSigned returns from that function alone, so control still
        // gets here. The wizard's result tells whether it ran to its end.
        finished = wizard->result() == QDialog::Accepted;
        if (wizard->isVisible())
            static_cast<QDialog*>(wizard)->reject(); // a failed expectation must not leave the test waiting
    });
    list->AddButton().click();
    ASSERT_TRUE(finished);
    EXPECT_EQ(list->CountCerts(), 1);
    EXPECT_TRUE(page->Modified());

    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        if (box->text() == "Enable AS2 server")
            box->setChecked(true);
    Screenshot(*page, "as2-settings-own-certificate");
    page->SaveOptions();
    // The lookup goes to the database and not to the page, so it proves that SaveOptions stored
    // the certificate together with its key.
    const std::optional<Certificate> own = CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_TLS, cert_item::kAs2, Now());
    ASSERT_TRUE(own && own->Key());
    ASSERT_TRUE(Settings().Get(kAS2ServerEnabled));
    Settings().Set(kAS2ServerPort, 0); // any free port

    AS2FakeManager manager;
    AS2AbstractHandler handler(manager);
    // Starting from the disabled state means that the listening state checked below comes from
    // SetOptions.
    handler.SetListenStateProperty(TListenState::lsDisabled);
    handler.SetOptions({});
    EXPECT_EQ(handler.ListenState(), TListenState::lsListening);
    handler.StopListening();
}

} // namespace
} // namespace qx5::test
