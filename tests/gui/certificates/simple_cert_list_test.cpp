/*
 * Exercises the certificate list frame from wizard values to the certificate database and back. A
 * test fills a wizard by hand, passes it to AddFromWizard and calls Save, after which the database
 * items can be compared with what was added. The own-certificate mode works on a set of items,
 * each with its usages, and may group rows by own ID; the partner mode works on a partner's key
 * code. Additions and deletions are checked in the database after Save.
 */
#include "gui/certificates/cert_wizard.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/support/gui_fixture.h"
#include "partners/mandant_manager.h"
#include "platform/pki/certificate_builder.h"
#include "security/support/security_fixture.h"

#include <QToolButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using enum TCertUsage;
using enum TSimpleCertListMode;

class SimpleCertListTest : public GuiTest {
protected:
    SimpleCertListTest() { StartSecurity(GetServices()); }

    // The RSA key is generated once and shared by every certificate made here, which saves the
    // slow key generation. Certificates therefore differ by common name, not by key. Validity
    // starts a day back, so a certificate is already valid when the test uses it.
    static Certificate Own(const std::string& name) {
        static const PrivateKey key = GenerateRsaKey(2048);
        SelfSignedSpec spec;
        spec.subject = {{"C", "DE"}, {"O", "Velmora Software"}, {"CN", name}};
        spec.notBefore = SystemNow() - std::chrono::days(1);
        spec.notAfter = SystemNow() + std::chrono::days(365);
        return MakeSelfSigned(spec, key);
    }

    /// What the wizard hands over after importing `certificate`.
    static void Imported(TfmSelectCertWizard& wizard, const Certificate& certificate, TCertUsageSet usages) {
        wizard.Values().selectedMethod = TSelectCertMethod::scmFile;
        wizard.Values().cert = certificate;
        wizard.Values().usages = usages;
    }

    static const std::vector<TCertItemIdentifier> kOftp2Own;
    TestPki pki;
};

// The order is first the general OFTP2 item, then the TLS item. A usage chosen in the wizard ends
// up in the item whose usage set contains it.
const std::vector<TCertItemIdentifier> SimpleCertListTest::kOftp2Own = {CertID(cert_item::kOftp2, kOftp2Usages),
                                                                        CertID(cert_item::kOftp2Tls, {cuOFTP2_TLS})};

TEST_F(SimpleCertListTest, SavingSplitsAReferenceByItsItems) {
    TfrSimpleCertList list;
    list.InitFrame(sclmOFTP2Own, kOftp2Own);
    TfmSelectCertWizard wizard;
    const Certificate both = Own("both.example.com");
    // One certificate gets a usage from each item. Saving writes two references to it: the general
    // item keeps only file signing, the TLS item only the TLS usage.
    Imported(wizard, both, {cuOFTP2_TLS, cuOFTP2_FileSigning});
    ASSERT_TRUE(list.AddFromWizard(wizard));
    // A certificate without usages is still accepted and saved. It lands in the general item with
    // an empty usage set, so that item has two references and the TLS item one.
    Imported(wizard, Own("none.example.com"), {});
    ASSERT_TRUE(list.AddFromWizard(wizard));
    EXPECT_TRUE(list.Modified());
    // The wizard still holds the certificate of the previous call, so this second attempt is a
    // duplicate and is refused.
    EXPECT_FALSE(list.AddFromWizard(wizard)) << "the same certificate twice";
    list.resize(620, 260);
    list.show();
    Screenshot(list, "certificate-list");
    list.Save();

    const auto oftp2 = CertDB().GetOwnCertItem(cert_item::kOftp2, 0);
    const auto tls = CertDB().GetOwnCertItem(cert_item::kOftp2Tls, 0);
    ASSERT_TRUE(oftp2 && tls);
    ASSERT_EQ(oftp2->refs.size(), 2u);
    EXPECT_EQ(oftp2->refs[0].usages, (TCertUsageSet{cuOFTP2_FileSigning}));
    EXPECT_TRUE(oftp2->refs[1].usages.Empty());
    ASSERT_EQ(tls->refs.size(), 1u);
    EXPECT_EQ(tls->refs[0].usages, (TCertUsageSet{cuOFTP2_TLS}));
    EXPECT_TRUE(CertDB().IsCertificatePresent(both, TCertDBStore::csOwn));
}

TEST_F(SimpleCertListTest, EachOwnIdKeepsItsCertificatesAcrossAGap) {
    const int second = MandantManager().AddNewID(AnsiString("O0013SECOND"));
    const int third = MandantManager().AddNewID(AnsiString("O0013THIRD"));
    // GetMandant is read into a local copy, so the deletion mark takes effect only through Update.
    // DeleteMarked then removes the middle ID and leaves a gap between 0 and the third.
    TMandant removed = MandantManager().GetMandant(second);
    removed.markedForDelete = true;
    MandantManager().Update(removed);
    MandantManager().DeleteMarked();
    const Certificate thirds = Own("third.example.com");
    TCertItem item{std::string(cert_item::kOftp2),
                   third,
                   {TCertReference::CreateFromCert(thirds, TCertDBStore::csOwn, {cuOFTP2_FileSigning})}};
    CertDB().AddCertificate(thirds, TCertDBStore::csOwn);
    CertDB().SetOwnCertItem(cert_item::kOftp2, third, item);

    TfrSimpleCertList list;
    list.useMandant = true;
    list.InitFrame(sclmOFTP2Own, kOftp2Own);
    // CountCerts counts the top-level rows here: two own IDs, although only one certificate
    // exists. The third ID is now at row 1, so a row's position is not its ID, and saving by
    // position would write to the wrong one.
    ASSERT_EQ(list.CountCerts(), 2);
    EXPECT_THAT(list.List().topLevelItem(0)->text(0).toStdString(), HasSubstr("(Default)"));
    EXPECT_EQ(list.List().topLevelItem(0)->childCount(), 0);
    ASSERT_EQ(list.List().topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(list.List().topLevelItem(1)->child(0)->text(0), "third.example.com");

    // The current row names the ID that receives the import, here the default one. After saving,
    // ID 0 has the new certificate and the third ID still has its own.
    list.List().setCurrentItem(list.List().topLevelItem(0));
    TfmSelectCertWizard wizard;
    Imported(wizard, Own("default.example.com"), {cuOFTP2_FileSigning});
    ASSERT_TRUE(list.AddFromWizard(wizard));
    list.Save();
    EXPECT_EQ(CertDB().GetOwnCertItem(cert_item::kOftp2, 0)->refs.at(0).GetCommonName(), "default.example.com");
    EXPECT_EQ(CertDB().GetOwnCertItem(cert_item::kOftp2, third)->refs.at(0).GetCommonName(), "third.example.com");
}

TEST_F(SimpleCertListTest, APartnerListTakesExpectedCertificatesAndDeletesOnlyReferences) {
    // A key code goes with a partner mode; combined with an own-certificate mode it is rejected
    // with an exception.
    EXPECT_THROW(TfrSimpleCertList().InitFrame(sclmOFTP2Own, std::string("K1")), Exception);
    EXPECT_EQ(CertListColumnWidths(500)[0], 257);
    // At 800 the three narrow columns take 100 each and the first gets 497, so the sum is 797,
    // three less than the width.
    EXPECT_EQ(CertListColumnWidths(800), (std::array<int, 4>{497, 100, 100, 100}));

    const Identity root = pki.Authority("Partner Root");
    TfrSimpleCertList list;
    list.InitFrame(sclmOFTPPartnerTLS, partner_.keyCode);
    EXPECT_EQ(list.UsageCount(), 5);
    TfmSelectCertWizard wizard;
    // This method supplies no certificate, just a common name and an issuer to expect. The row
    // shows both names in blue.
    wizard.Values().selectedMethod = TSelectCertMethod::scmCommonNameIssuer;
    wizard.Values().subject = "partner.example.com";
    wizard.Values().issuer = RDNToString(root.cert.Subject());
    wizard.Values().usages = {cuOFTP2_FileEncrytion};
    ASSERT_TRUE(list.AddFromWizard(wizard));
    ASSERT_EQ(list.CountCerts(), 1);
    QTreeWidgetItem* expected = list.List().topLevelItem(0);
    EXPECT_EQ(expected->text(0), "partner.example.com / Partner Root");
    EXPECT_EQ(expected->foreground(0).color(), QColor(Qt::blue));

    const Identity certificate = pki.Issue(root, {"partner.example.com"});
    Imported(wizard, certificate.cert.WithoutKey(), {cuOFTP2_FileSigning});
    ASSERT_TRUE(list.AddFromWizard(wizard));
    list.Save();
    EXPECT_TRUE(list.HasCertFor(cuOFTP2_FileSigning));
    const auto stored = CertDB().GetPartnerCertItem(cert_item::kOftp2, partner_.keyCode, false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->refs.size(), 2u);

    // The expected row reads "partner.example.com / Partner Root", so an exact match on the bare
    // name, with a second column that is not empty, picks the imported certificate.
    for (int i = 0; i < list.CountCerts(); ++i)
        if (list.List().topLevelItem(i)->text(0) == "partner.example.com" && list.List().topLevelItem(i)->text(1) != "")
            list.List().setCurrentItem(list.List().topLevelItem(i));
    EXPECT_TRUE(list.SaveButton().isEnabled());
    list.DeleteSelected();
    list.Save();
    // Deleting drops one of the two references from the partner's item. The certificate itself
    // stays in the partner store.
    EXPECT_EQ(CertDB().GetPartnerCertItem(cert_item::kOftp2, partner_.keyCode, false)->refs.size(), 1u);
    EXPECT_TRUE(CertDB().IsCertificatePresent(certificate.cert, TCertDBStore::csPartner));
}

} // namespace
} // namespace qx5::test
