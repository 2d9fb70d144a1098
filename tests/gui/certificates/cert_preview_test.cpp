/*
 * Checks how a certificate is turned into readable property rows and how the preview frame shows
 * it with its chain, status and menu. Certificates are generated with chosen extensions, converted
 * by CertificateRows and compared by row name, with openssl as an independent source for the
 * fingerprints. The frame tests feed chains or unordered sets into the widget and read its tree,
 * labels and menu back.
 */
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_preview_rows.h"
#include "gui/support/gui_fixture.h"
#include "platform/encoding.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class CertPreviewTest : public GuiTest {
protected:
    CertPreviewTest() { StartSecurity(GetServices()); }

    // Makes rows reachable by name; at() throws for a missing row and so fails the test. If a name
    // occurred twice, the last row would win. std::move is only a cast, so row.name is still
    // intact when it selects the map entry.
    static std::map<std::string, PropertyRow> ByName(const Certificate& certificate) {
        std::map<std::string, PropertyRow> rows;
        for (PropertyRow& row : CertificateRows(certificate))
            rows[row.name] = std::move(row);
        return rows;
    }
    /// "AB:CD": how openssl writes the digits.
    static std::string Colons(const std::string& hex) {
        std::string text;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            text += (i ? ":" : "") + hex.substr(i, 2);
        return text;
    }

    TestPki pki;
};

// 80 characters long, well above the length at which the menu cuts a link.
const std::string kLongCrl = "http://crl.example.com/a/very/long/path/to/the/revocation/list/of/the/issuer.crl";

TEST_F(CertPreviewTest, RowsExplainTheExtensionsAndFingerprintsMatchOpenssl) {
    // The extensions are written in openssl's configuration syntax, one per line, and include one
    // with an unregistered number to test the fallback for unknown types.
    const Identity partner =
        pki.SelfSigned({"partner.example.com",
                        "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth,clientAuth\n"
                        "basicConstraints=CA:false\nsubjectAltName=DNS:a.example.com,DNS:b.example.com,"
                        "URI:oftp://O0013PARTNER\ncrlDistributionPoints=URI:" +
                            kLongCrl + "\n1.2.3.4=ASN1:UTF8String:custom\n",
                        -2, 365, true});
    // The key is removed on purpose, so that the "Private key" row reports it as not available.
    // The fingerprints are unaffected, since they cover the certificate alone.
    const auto rows = ByName(partner.cert.WithoutKey());

    EXPECT_EQ(rows.at("Version").value, "3");
    EXPECT_EQ(rows.at("Self signed").value, "true");
    EXPECT_EQ(rows.at("Public key").value, "RSA (2048)");
    EXPECT_THAT(rows.at("Public key").detail, HasSubstr("RSAPublicKey = 01 00 01"));
    EXPECT_EQ(rows.at("Signature").value, "RSA digital signature with SHA256 digest");
    EXPECT_EQ(rows.at("Subject").detail, "Common name = partner.example.com\nOrganization = Test");
    EXPECT_EQ(rows.at("KeyUsage").value, "Digital signature, Key encipherment");
    // The count of custom usages is part of the text even when it is 0.
    EXPECT_EQ(rows.at("ExtendedKeyUsage").value, "Server authentication, Client authentication, Custom Usage : 0");
    // Names of the same type share one line, separated by commas; a new type starts a new line.
    EXPECT_EQ(rows.at("SubjectAlternativeName").value,
              "DNS Name=a.example.com, b.example.com\nURI=oftp://O0013PARTNER");
    // Without the authority flag the constraints have no text, so their encoding is shown.
    EXPECT_EQ(rows.at("BasicConstraints").value, "30 00");
    // An unknown extension is shown as its encoded bytes: 0C is the tag of a UTF8String, 06 the
    // length, and the six bytes after it spell the "custom" given above.
    EXPECT_EQ(rows.at("1.2.3.4").value, "0C 06 63 75 73 74 6F 6D");
    // Links are kept apart from the display text and uncut, because the menu opens them.
    EXPECT_EQ(rows.at("CRLDistributionPoints").links, std::vector<std::string>{kLongCrl});
    EXPECT_EQ(rows.at("Private key").value, "Not available");

    // openssl reads the certificate from its file, so the expected digits do not come from the
    // code under test. It prints a label before them, hence the substring match.
    const std::string sha1 = ShellOutput("openssl x509 -noout -fingerprint -sha1 -in " + partner.certFile.string());
    const std::string sha256 = ShellOutput("openssl x509 -noout -fingerprint -sha256 -in " + partner.certFile.string());
    const std::string md5 = ShellOutput("openssl x509 -noout -fingerprint -md5 -in " + partner.certFile.string());
    EXPECT_THAT(sha1, HasSubstr(Colons(rows.at("SHA1 fingerprint").value)));
    EXPECT_THAT(sha256, HasSubstr(Colons(rows.at("SHA256 fingerprint").value)));
    EXPECT_THAT(md5, HasSubstr(Colons(rows.at("MD5 fingerprint").value)));
}

TEST_F(CertPreviewTest, AuthorityConstraintsAreSpelledOut) {
    // Both kinds of name constraint are given, permitted first, yet the text lists the excluded
    // names first.
    const Identity authority =
        pki.SelfSigned({"Constrained CA",
                        kAuthorityExtensions + "nameConstraints=critical,permitted;DNS:example.com,excluded;DNS:"
                                               "bad.example.com\npolicyConstraints=requireExplicitPolicy:3\n",
                        -2, 365});
    const auto rows = ByName(authority.cert);
    EXPECT_EQ(rows.at("BasicConstraints").value, "Subject Type=CA, Path length constraint=-1");
    // The row name is a lookup key and must match the text from CertificateRows letter for letter.
    // Minimum is shown although the extension leaves it at its default of 0.
    EXPECT_EQ(rows.at("NameContraints").value,
              "Excluded : \nDNS Name=bad.example.com\nMinimum=0\nPermitted : \nDNS Name=example.com\nMinimum=0");
    // Only the first of the two values was set; the other is still listed, as 0.
    EXPECT_EQ(rows.at("PolicyContraints").value, "Require Explicit Policy=3\nInhibit Policy Mapping=0");
    EXPECT_EQ(rows.at("KeyUsage").value, "Certificate signing, CRL signing");
}

TEST_F(CertPreviewTest, OnlyWebAndDirectoryLinksOpenAndLongOnesAreCutInTheMenu) {
    // A link comes from the certificate and thus from whoever issued it, so only http, https and
    // ldap are offered for opening. The scheme is compared without regard to case, and a scheme
    // with nothing behind it is refused.
    for (const auto& [link, openable] :
         std::vector<std::pair<std::string, bool>>{{"http://crl.example.com/x.crl", true},
                                                   {"HTTPS://crl.example.com/x.crl", true},
                                                   {"ldap://ldap.example.com/cn=CA", true},
                                                   {"file:///etc/passwd", false},
                                                   {"/usr/bin/xterm", false},
                                                   {"javascript:alert(1)", false},
                                                   {"http://", false}})
        EXPECT_EQ(IsOpenableLink(link), openable) << link;
    // 59 characters stay whole; 60 are cut to 57 plus three dots, so a cut caption is itself 60
    // characters long.
    EXPECT_EQ(LinkCaption(std::string(59, 'x')), std::string(59, 'x'));
    EXPECT_EQ(LinkCaption(std::string(60, 'x')), std::string(57, 'x') + "...");
}

TEST_F(CertPreviewTest, TheFrameShowsStatusChainAndMenu) {
    const Identity authority = pki.Authority("Test Root");
    const Identity leaf = pki.Issue(
        authority, {"leaf.example.com", kEndEntityExtensions + "crlDistributionPoints=URI:" + kLongCrl + "\n"});
    TfrCertificatePreview preview;
    preview.SetIsOwnCert(true);
    preview.resize(640, 560);
    // The chain is passed leaf first, while the tree shows the root on top with the leaf below it.
    // The frame still displays the leaf, as Cert() confirms.
    preview.AddCertChain({leaf.cert, authority.cert});
    ASSERT_EQ(preview.Chain().topLevelItemCount(), 1);
    EXPECT_EQ(preview.Chain().topLevelItem(0)->text(0), "Test Root");
    ASSERT_EQ(preview.Chain().topLevelItem(0)->childCount(), 1);
    EXPECT_THAT(preview.Chain().topLevelItem(0)->toolTip(0).toStdString(), HasSubstr("Root certificate"));
    ASSERT_TRUE(preview.Cert());
    EXPECT_EQ(*preview.Cert(), leaf.cert);
    EXPECT_EQ(preview.StatusLabel().text().toStdString(), "Certificate is CA signed, private key exists");
    // The root is in no store, so the certificate is not valid.
    EXPECT_TRUE(preview.ValidLabel().font().bold());

    QTreeWidget& properties = preview.Properties();
    const auto found = properties.findItems("CRLDistributionPoints", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // The menu depends on the current row, so the row must be selected before PrepareMenu builds
    // the entries; the link is the fourth of them.
    properties.setCurrentItem(found[0]);
    preview.PrepareMenu();
    const QList<QAction*> actions = preview.Menu().actions();
    ASSERT_EQ(actions.size(), 4);
    // Cut after 57 characters, which here falls right behind "revocation".
    EXPECT_EQ(actions[3]->text().toStdString(), "Open \"" + kLongCrl.substr(0, 57) + "...\"");
    preview.EnableListOfCertificates(true);
    preview.show();
    Screenshot(preview, "certificate-preview");

    // A single certificate shown without a chain hides the tree. For an own certificate a missing
    // key is a problem, so the status text turns bold.
    TfrCertificatePreview own;
    own.SetIsOwnCert(true);
    own.DisplayCert(leaf.cert.WithoutKey());
    EXPECT_EQ(own.StatusLabel().text().toStdString(), "Certificate is CA signed, private key does not exist");
    EXPECT_TRUE(own.StatusLabel().font().bold());
    EXPECT_FALSE(own.Chain().isVisibleTo(&own));
}

// The set mixes roots and leaves, and one leaf comes before its issuer, so the tree cannot be
// built in input order. Four certificates must end up as two roots, with both leaves under "Root".
TEST_F(CertPreviewTest, ALooseSetIsSortedUnderItsIssuers) {
    const Identity root = pki.Authority("Root");
    const Identity other = pki.Authority("Other Root");
    const Identity a = pki.Issue(root, {"a"});
    const Identity b = pki.Issue(root, {"b"});
    TfrCertificatePreview preview;
    preview.AddCerList({a.cert, other.cert, b.cert, root.cert});
    ASSERT_EQ(preview.Chain().topLevelItemCount(), 2);
    // The order of the two roots is left open, so the wanted one is found by its text.
    QTreeWidgetItem* first = preview.Chain().topLevelItem(0)->text(0) == "Root" ? preview.Chain().topLevelItem(0)
                                                                                : preview.Chain().topLevelItem(1);
    EXPECT_EQ(first->childCount(), 2);
    EXPECT_THAT(Dialogs().Texts(), IsEmpty());
}

} // namespace
} // namespace qx5::test
