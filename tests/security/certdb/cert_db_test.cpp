/*
 * Drives the certificate database behind CertDB() with certificates from a test authority and
 * checks what it stores, chooses and replaces. Tests store certificates for partner P1 or for
 * numbered own entries, then read the references back or ask which certificate serves at a given
 * moment. RestartSecurity loads the state from the files again, so whatever a test compares with
 * must be recorded before that call. Other tests plant damaged, misnamed or older files and check
 * how the start or the import copes with them.
 */
#include "common/startup/odette_init.h"
#include "foundation/db/data_base.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "security/certdb/cert_chain_store.h"
#include "security/certdb/cert_paths.h"
#include "security/certdb/security_db_import.h"
#include "security/support/security_fixture.h"
#include "security/validation/security_settings.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using enum TCertDBStore;
using enum TCertUsage;
using std::chrono::days;

class CertDatabase : public SecurityTest {
protected:
    // Days count from today: the defaults give a certificate valid since two days ago, while -9
    // and -1 give one that expired yesterday. The result carries its private key.
    Certificate Issue(const std::string& name, int fromDay = -2, int toDay = 365) {
        return pki.Issue(ca, {.name = name, .fromDay = fromDay, .toDay = toDay}).cert;
    }
    // The result does not simply mean success: false can also come back for a certificate that was
    // stored, as ANewPartnerCertificateMeetsWhatIsThere shows.
    static bool Add(const Certificate& certificate, TCertUsageSet usages = {cuOFTP2_FileSigning},
                    DateTime useFrom = {}) {
        return CertDB().AddPartnerCert("P1", usages, useFrom, std::nullopt, certificate);
    }
    // Asks for "OFTP2" although entries are set under "oftp2", so the lookup must ignore case.
    // Without an entry for P1, value() throws and the test fails.
    static TCertRefList Refs() { return CertDB().GetPartnerCertItem("OFTP2", "P1", false).value().refs; }
    // The default moment is evaluated anew at each call, so it lies after whatever the test has
    // just added.
    static std::optional<Certificate> Chosen(DateTime moment = Now()) {
        return CertDB().GetPartnerCert("P1", cuOFTP2_FileSigning, "oftp2", moment);
    }

    const Identity ca = TrustedAuthority();
};

TEST_F(CertDatabase, KeepsEverythingAcrossARestartInFilesForTheOwnerOnly) {
    // The comma and the umlauts have to survive the way through the files, or the reference no
    // longer matches its certificate below.
    const Certificate own = Issue("Müller, Söhne"), partner = Issue("Partner");
    CertDB().SetOwnCert(own, 2, kOftp2Usages);
    // The start of today is already past, so the certificate is in use at once and Chosen() can
    // find it after the restart.
    Add(partner, {cuOFTP2_FileSigning}, Now().Date());
    const TCertRefList before = Refs();
    RestartSecurity();

    EXPECT_EQ(Refs(), before);
    // A partner's private key is dropped on storing, though Issue delivers one; an own certificate
    // must come back with its key.
    EXPECT_FALSE(Chosen().value().Key());
    EXPECT_TRUE(CertDB().GetOwnCert(2, cuOFTP2_FileSigning, "oftp2", Now()).value().Key());
    EXPECT_TRUE(CertDB().GetOwnCertItem("oftp2", 2)->refs.at(0).MatchesCertificate(own));
    for (const auto file : {kCertDBFile, kOwnCertificatesFile, kPartnerCertificatesFile, kUserStoreFile})
        EXPECT_EQ(ShellOutput("stat -c %a " + ShellQuote(DirMan().Decode(file).native())), "600\n") << file;
    const Path folder = DirMan().Decode(kCertFolder);
    EXPECT_EQ(Shell("openssl pkey -noout -in OwnCertificates.pem -passin 'pass:!QZ7'", folder).exitCode, 0);
    EXPECT_THAT(ShellOutput("openssl pkcs7 -inform DER -in PartnerCertificates.p7b -print_certs", folder),
                testing::HasSubstr("Partner"));

    // Setting the pass phrase must encrypt the stored key anew at once: openssl reads the file
    // without a restart in between.
    Settings().Set(kOwnPassphrase, "secret");
    EXPECT_EQ(Shell("openssl pkey -noout -in OwnCertificates.pem -passin pass:secret", folder).exitCode, 0);
}

TEST_F(CertDatabase, ReadsAMisspeltKeyFileUnderTheDefaultPassPhrase) {
    const Identity own = pki.SelfSigned({"Own"});
    Settings().Set(kOwnPassphrase, "secret");
    // With the regular file gone, its existence at the end proves that it was written again after
    // this point.
    DeleteFile(DirMan().Decode(kOwnCertificatesFile));
    // Certificate and key share one PEM file. The key is encrypted with the default pass phrase
    // while the settings name another, so reading has to try both.
    PutFile("$CERT$\\OwnCerificates.pem",
            Slurp(own.certFile) +
                ShellOutput("openssl ec -in key.pem -des3 -passout 'pass:!QZ7' 2>/dev/null", own.folder));
    RestartSecurity();
    EXPECT_TRUE(CertDB().FindCertificateBySHA1(Sha1Text(own.cert), csOwn, true).value().Key());
    // A fingerprint counts only as a whole: 39 of its 40 digits find nothing.
    EXPECT_FALSE(CertDB().FindCertificateBySHA1(Sha1Text(own.cert).substr(1), csOwn, true));
    EXPECT_TRUE(FileExists(DirMan().Decode(kOwnCertificatesFile)));
}

TEST_F(CertDatabase, NeverLosesAFileSilently) {
    // A directory that is not empty now occupies the file's path, so it can neither be overwritten
    // nor replaced by a rename.
    ForceDirectories(DirMan().Decode(kOwnCertificatesFile) / "in the way");
    EXPECT_THROW(CertDB().SetOwnCert(Issue("Own"), 0, kOftp2Usages), EOSError);
    // The failed write must leave no entry in memory either, or the program would use a
    // certificate that is gone after the next start.
    EXPECT_FALSE(CertDB().GetOwnCertItem("oftp2", 0));

    // The two damaged files are treated differently. The user store is put aside under a new name
    // with its content kept, whereas damaged references stop the start and stay where they are,
    // unchanged.
    const Path userStore = PutFile(kUserStoreFile, "garbage");
    const Path references = PutFile(kCertDBFile, "<certdb><own>");
    EXPECT_THROW(RestartSecurity(), ECriticalModule);
    EXPECT_TRUE(
        Log().Contains(Format("The file \"%s\" is damaged, and the program cannot start without it", references)));
    EXPECT_EQ(Slurp(references), "<certdb><own>");
    EXPECT_EQ(Slurp(userStore.native() + ".damaged"), "garbage");
}

TEST_F(CertDatabase, ChoosesTheNewestValidCertificateInUse) {
    // All four serve file signing. A expired yesterday; B has been valid for 10 days, C for 20 and
    // D for 2.
    const Certificate expired = Issue("A", -3, -1), current = Issue("B", -10), older = Issue("C", -20),
                      next = Issue("D");
    for (const Certificate& certificate : {expired, current, older})
        Add(certificate);
    Add(next, {cuOFTP2_FileSigning}, Now() + days(1));
    Add(Issue("E", -1), {cuOFTP2_TLS});
    // B wins: D began later but is not used before tomorrow, E began later still but serves TLS
    // only, A has expired and C is older. Two days on, D is in use and takes over.
    EXPECT_EQ(Chosen(), current);
    EXPECT_EQ(Chosen(Now() + days(2)), next);
    EXPECT_EQ(Chosen({}), std::nullopt);
    // Three hashes of 40 digits with two separators make 3 * 41 - 1 = 122 characters.
    EXPECT_EQ(CertDB().GetAllPartnerCertSHA1Hashes("P1", cuOFTP2_FileSigning, Now()).size(), 3 * 41 - 1);

    CertDB().SetOwnCert(expired, 3, {cuOFTP2_TLS, cuOFTP2_FileSigning});
    // The certificate was set for 3, yet no entry arises there and a query for 7 finds it. The
    // flag decides whether an expired certificate is held back.
    EXPECT_FALSE(CertDB().GetOwnCertItem("oftp2", 3));
    EXPECT_EQ(CertDB().GetOwnCertSHA1Hash(7, true, Now(), cuOFTP2_TLS), "");
    EXPECT_EQ(CertDB().GetOwnCertSHA1Hash(7, false, Now(), cuOFTP2_TLS), Sha1Text(expired));
}

TEST_F(CertDatabase, ANewPartnerCertificateMeetsWhatIsThere) {
    const Certificate first = Issue("Partner"), renewed = Issue("Partner"), other = Issue("Other");
    // A reference without a certificate, which only states the subject to expect. It lets
    // GetPartnerDefault find P1 for a certificate that is not stored yet.
    TCertReference expected{.type = TCertRefType::ctDefault, .usages = {cuOFTP2_TLS}};
    expected.SetSubject("Partner");
    CertDB().SetPartnerCertItem("oftp2", "P1", {.refs = {expected}});
    EXPECT_EQ(CertDB().GetPartnerDefault("", first).value().keyCode, "P1");
    EXPECT_FALSE(CertDB().GetPartnerDefault("", other));

    EXPECT_TRUE(Add(first));
    // The certificate takes the place of the expected reference instead of standing beside it, and
    // the usages of both are joined.
    EXPECT_EQ(Refs(),
              TCertRefList{TCertReference::CreateFromCert(first, csPartner, {cuOFTP2_TLS, cuOFTP2_FileSigning})});
    // The last but one argument names the certificate to replace. P1 does not have it, so nothing
    // is stored.
    EXPECT_FALSE(CertDB().AddPartnerCert("P1", {}, {}, other, renewed));
    EXPECT_FALSE(CertDB().IsCertificatePresent(renewed, csPartner));
    // Without usages of its own, a certificate takes over those of the reference with the same
    // subject.
    EXPECT_TRUE(Add(renewed, {}));
    EXPECT_EQ(Refs().at(1).usages, Refs().at(0).usages);
    // False here, yet the next check finds the certificate among those of P1.
    EXPECT_FALSE(Add(other));
    EXPECT_EQ(CertDB().FindPartnerCert("P1", {other.Issuer(), other.Subject(), other.SerialNumber(),
                                              other.AuthorityKeyId(), KeyUsagesOf(other)}),
              other);

    const Certificate third = Issue("Partner");
    // The predecessor is found by issuer and subject alone, since serial number and key differ.
    // The new certificate takes over its place in the list.
    EXPECT_TRUE(CertDB().ReplacePartnerTLSCert(CertDB().FindPartnerCertByIssuerAndName(third).value(), third));
    EXPECT_EQ(Refs().at(0).digest, third.Sha1());
    EXPECT_FALSE(CertDB().ReplacePartnerTLSCert(other, third));
}

TEST_F(CertDatabase, ReplacesAnExpiredCertificateAndKeepsAnAnnouncedOne) {
    const Certificate expired = Issue("Partner", -9, -1), announced = Issue("Partner", 30), fresh = Issue("Partner");
    Add(expired);
    Add(announced);
    // The expired reference goes and the fresh one is appended, which moves the announced one to
    // index 0. It stays although it has the same subject, and begins to be valid only in 30 days.
    ASSERT_TRUE(CertDB().ReplacePartnerCert("P1", fresh, expired));
    EXPECT_EQ(Chosen(), fresh);
    EXPECT_EQ(Refs().size(), 2);
    EXPECT_EQ(Refs().at(0).digest, announced.Sha1());
    EXPECT_FALSE(CertDB().ReplacePartnerCert("P1", fresh, Issue("Other")));
}

TEST_F(CertDatabase, ARequestBecomesACertificateThatRetiresItsPredecessor) {
    const Identity issued = pki.Issue(ca, {"Own"});
    const auto request = CertificateRequest::FromPem(Slurp(issued.folder / "request.pem")).WithKey(*issued.cert.Key());
    // Without a stored request there is no key to join to the certificate, so the call throws.
    EXPECT_THROW(CertDB().FindCertReqAndAddKey(issued.certFile), Exception);
    CertDB().AddCertificateReq(request);
    CertDB().SetOwnCertItem("oftp2", 0, {.refs = {TCertReference::CreateFromRequest(request, kOftp2Usages)}});
    // This certificate is the predecessor. It must leave the reference to the request in place,
    // because exactly one such reference is replaced below.
    CertDB().SetOwnCert(Issue("Own"), 0, kOftp2Usages);
    // The text would also match the PEM header of an encrypted key, so the references file may
    // hold no key in either form.
    EXPECT_THAT(Slurp(DirMan().Decode(kCertDBFile)), testing::Not(testing::HasSubstr("PRIVATE KEY")));
    RestartSecurity();

    EXPECT_THROW(CertDB().FindCertReqAndAddKey(ca.certFile), Exception);
    const auto [certificate, entry] = CertDB().FindCertReqAndAddKey(issued.certFile);
    ASSERT_TRUE(certificate.Key());
    CertDB().AddCertificate(certificate, csOwn);
    const DateTime tomorrow = Now() + days(1);
    // The callback supplies the day from which the new certificate is used; the result counts the
    // references changed.
    EXPECT_EQ(CertDB().ReplaceRequestReferences(entry, certificate, [&](auto&&...) { return tomorrow; }), 1);
    EXPECT_EQ(CertDB().GetOwnCertsFutureUsageDates(0), std::vector{tomorrow});

    // The argument is the successor, which stays. The predecessor is only marked here and goes
    // with RemoveReferencesMarkedAsRevoked, after which a single hash remains.
    CertDB().PrepareCertificateRevoke(TCertReference::CreateFromCert(certificate, csOwn), std::nullopt, 0);
    EXPECT_EQ(CertDB().GetAllOwnActiveOFTP2Certs(kOftp2Usages, 0).size(), 1);
    CertDB().RemoveReferencesMarkedAsRevoked();
    EXPECT_EQ(CertDB().GetAllOwnCertsSHA1Hashes(0, cuAny, {}), Sha1Text(certificate));
}

TEST_F(CertDatabase, AChainStoreCollectsIssuersAndSaysWhatIsWrong) {
    using enum AddChainResult;
    const Identity middle = pki.Issue(ca, {"Middle", kAuthorityExtensions});
    // The intermediate authority must be stored, or the chain of the own certificate could not be
    // completed.
    CertDB().AddCertificate(middle.cert, csUserCA);
    const Certificate own = pki.Issue(middle, {"Own"}).cert, expired = Issue("Old", -9, -1),
                      keyless = Issue("Keyless").WithoutKey();
    for (const Certificate& certificate : {own, expired, keyless})
        CertDB().AddCertificate(certificate, csOwn);

    TCertChainStore store;
    // Without the first option, own certificates are not searched, so the same hash that is found
    // below is unknown here.
    EXPECT_EQ(store.AddChain(Sha1Text(own), {}), NotFound);
    EXPECT_EQ(store.AddChain(Sha1Text(keyless), {true}), NoPrivateKey);
    EXPECT_EQ(store.AddChain(Sha1Text(expired), {true}), Expired);
    EXPECT_TRUE(store.Storage().empty());
    // An MD5 hash is accepted as well as SHA-1, and adding by either one is recognised as the same
    // certificate.
    EXPECT_EQ(store.AddChain(ToHex(own.Md5()), {true}), Added);
    EXPECT_EQ(store.AddChain(Sha1Text(own), {true}), AlreadyAdded);
    EXPECT_EQ(store.GetChain(own), (CertificateList{own, middle.cert, ca.cert}));
    // With the second option the result is still Expired, but the chain is added, so the code
    // alone does not tell whether the store has changed.
    EXPECT_EQ(store.AddChain(Sha1Text(expired), {true, true}), Expired);
    EXPECT_TRUE(store.GetFirstOfChain(Sha1Text(expired)));
    EXPECT_EQ(store.AddChain(pki.Issue(pki.Authority("Other"), {"Stray"}).cert, {}), IssuersMissing);
}

TEST_F(CertDatabase, ImportsTheFormerDatabaseOnce) {
    const Certificate own = Issue("Own");
    CertDB().AddCertificate(own, csOwn);
    Settings().SetGlobalSetting("Odette|TLS|Certificates", ToHex(own.Md5()) + ",other");
    // It has the length of an MD5 hash but belongs to no certificate, so the import has something
    // to miss.
    Settings().SetGlobalSetting("Odette|General|Certificate", std::string(32, 'a'));
    // The name for the backup is already taken, so the import has to move on to "SecurityDB.old1".
    const Path folder = PutFile("$DBASE$\\SecurityDB.old", "").parent_path();
    // Writes a dBase table with one record. The header takes 32 + 3 * 32 + 1 = 129 bytes, the
    // record 1 + 8 + 40 + 40 = 89, its leading blank meaning "not deleted". The script stands in
    // double quotes for the shell, so it must not contain any itself.
    ShellOutput(R"py(python3 -c "
import struct
fields = [(b'KEYCODE', 8), (b'L1R_SHA1', 40), (b'L2_SHA1', 40)]
head = struct.pack('<4BIHH20x', 3, 99, 1, 1, 1, 129, 89) + b''.join(struct.pack('<11sc4xB15x', n, b'C', w) for n, w in fields)
open('SecurityDB.dbf', 'wb').write(head + b'\r' + b' NOBODY'.ljust(89) + b'\x1a')")py",
                folder);

    UpdateFromSecurityDB(CertDB());
    EXPECT_EQ(CertDB().GetOwnCert(0, cuOFTP2_TLS, "oftp2", Now()), own);
    EXPECT_THAT(Log().Warnings(), testing::ElementsAre("Unknown partner keycode (NOBODY). Entry skipped."));
    EXPECT_THAT(Log().Errors(), testing::ElementsAre("Own OFTP2 certificate not found in local database or WinStore."));
    EXPECT_TRUE(FileExists(folder / "SecurityDB.old1"));
    // With the table renamed, a later start finds nothing to import.
    EXPECT_FALSE(FileExists(folder / "SecurityDB.dbf"));
}

} // namespace
} // namespace qx5::test
