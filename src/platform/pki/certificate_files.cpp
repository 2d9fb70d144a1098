/*
 * Reads certificates and their private keys from files of several formats, writes them back as
 * PEM, PKCS #12 or a PKCS #7 bag, and collects the system's issuers. Reading tries the binary
 * formats first and searches for PEM markers last, and each format has a helper that returns the
 * same kind of list. Where a file carries keys, the certificates are gathered first and each key
 * is then attached to those it belongs to.
 */
#include "platform/pki/certificate_files.h"

#include "platform/path.h"
#include "platform/pki/openssl_support.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace qx5 {

using namespace openssl;

namespace {

using Bag = Handle<PKCS7, PKCS7_free>;

constexpr std::string_view kPemBegin = "-----BEGIN ";

struct PemBlock {
    std::string_view label;
    std::string_view text;
};

// Cuts the text at each BEGIN marker; a block runs up to the next marker or the end, so it
// includes its END line and whatever follows. Text before the first marker is dropped. The views
// point into `text`, which must outlive them.
std::vector<PemBlock> SplitPem(std::string_view text) {
    std::vector<PemBlock> blocks;
    for (std::size_t begin = text.find(kPemBegin); begin != text.npos;) {
        const std::size_t next = text.find(kPemBegin, begin + kPemBegin.size());
        // For the last block `next` is npos; the length is then far too large and substr cuts it
        // to what is left.
        const std::string_view block = text.substr(begin, next - begin);
        const std::string_view rest = block.substr(kPemBegin.size());
        // The label ends at the next dashes: "-----BEGIN PKCS7-----" gives "PKCS7".
        blocks.push_back({rest.substr(0, rest.find("-----")), block});
        begin = next;
    }
    return blocks;
}

CertificateList ContentsOf(const Bag& bag) {
    // `d` is a union, so the type has to be checked before `d.sign` is read. Other PKCS #7 types,
    // such as enveloped data, are rejected and do not count as an empty list.
    if (!PKCS7_type_is_signed(bag.get()) || !bag->d.sign)
        throw EPkiError("The PKCS #7 data is no certificate bag");
    return ToList(bag->d.sign->cert);
}

/// Keeps OpenSSL from asking on the terminal.
int NoPassPhrase(char*, int, int, void*) {
    // A negative length makes OpenSSL give up on an encrypted block, so the read fails.
    return -1;
}

// WithKey returns a new certificate, so the list element is replaced. One key may go to several
// certificates, the first matching key stays, and a key that matches none is dropped without an
// error.
void GiveKeyToItsCertificates(const PrivateKey& key, CertificateList& certificates) {
    for (Certificate& certificate : certificates)
        if (!certificate.Key() && certificate.BelongsTo(key))
            certificate = certificate.WithKey(key);
}

// Blocks with other labels, such as "CERTIFICATE REQUEST", are skipped, but a certificate, bag or
// key that cannot be read ends the whole read with an exception.
CertificateList ReadPem(std::string_view text, std::string_view passPhrase) {
    CertificateList certificates;
    std::vector<PrivateKey> keys;
    for (const auto& [label, block] : SplitPem(text)) {
        // The suffix also matches "TRUSTED CERTIFICATE", whose extra trust data needs the AUX
        // reader used here.
        if (label.ends_with("CERTIFICATE")) {
            const Handle<X509, X509_free> native(
                PEM_read_bio_X509_AUX(ReadBio(block).get(), nullptr, NoPassPhrase, nullptr));
            certificates.push_back(Certificate::Share(Check(native.get(), "Unable to read the certificate")));
        } else if (label == "PKCS7") {
            const Bag bag(Check(PEM_read_bio_PKCS7(ReadBio(block).get(), nullptr, NoPassPhrase, nullptr),
                                "Unable to read the certificate bag"));
            std::ranges::copy(ContentsOf(bag), std::back_inserter(certificates));
        } else if (label.ends_with("PRIVATE KEY")) {
            keys.push_back(PrivateKey::Read(block, passPhrase));
        }
    }
    // Keys are matched after the loop because a file may put a key before its certificate.
    for (const PrivateKey& key : keys)
        GiveKeyToItsCertificates(key, certificates);
    return certificates;
}

CertificateList ReadPkcs12(PKCS12* file, std::string_view passPhrase) {
    // Older PKCS #12 files are often encrypted with RC2 or similar, so these algorithms must be
    // available before parsing.
    LoadLegacyAlgorithms();
    EVP_PKEY* key = nullptr;
    X509* first = nullptr;
    STACK_OF(X509)* others = nullptr;
    // OpenSSL needs a terminated string, which a string_view does not promise, hence the copy. On
    // success all three results belong to the caller.
    Check(PKCS12_parse(file, std::string(passPhrase).c_str(), &key, &first, &others), "Unable to open the key file");
    // Ownership is taken before the conversions below, so that an exception there does not leak
    // the objects.
    const PrivateKey ownedKey = PrivateKey::Adopt(key);
    const Handle<X509, X509_free> ownedFirst(first);
    const auto freeAll = [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); };
    const std::unique_ptr<STACK_OF(X509), decltype(freeAll)> ownedOthers(others);

    CertificateList certificates = ToList(others);
    // `first` is the certificate that matches the key; it is put at the front, ahead of the rest
    // of the chain. It is null when the file has no such pair.
    if (first)
        certificates.insert(certificates.begin(), Certificate::Share(first));
    if (key)
        GiveKeyToItsCertificates(ownedKey, certificates);
    return certificates;
}

void AddFolder(const Path& folder, CertificateList& certificates) {
    // A folder that cannot be opened adds nothing and raises no error.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        // OpenSSL trusts what is linked under a hashed name such as "5ad8a5d6.0", and so do we.
        const std::string name = entry.path().filename();
        // Ten characters are the minimum: eight of hash, the dot at index 8 and at least one digit
        // from index 9 on. A CRL link such as "5ad8a5d6.r0" fails on the "r".
        if (name.size() < 10 || name[8] != '.' || name.find_first_not_of("0123456789", 9) != name.npos)
            continue;
        const Bio file(BIO_new_file(entry.path().c_str(), "r"));
        const Handle<X509, X509_free> native(file ? PEM_read_bio_X509(file.get(), nullptr, NoPassPhrase, nullptr)
                                                  : nullptr);
        if (native)
            certificates.push_back(Certificate::Share(native.get()));
    }
}

} // namespace

// X.509, PKCS #7 and PKCS #12 all start with a DER SEQUENCE, so the first bytes do not tell them
// apart and each decoder is tried in turn. Failed attempts are normal here, and `quiet` spans them
// all. Once a format matches, its errors are final and no later one is tried.
CertificateList ReadCertificates(BytesView data, std::string_view passPhrase) {
    const QuietErrors quiet;
    if (const Handle<X509, X509_free> native{Decode(data, d2i_X509)})
        return {Certificate::Share(native.get())};
    if (const Bag bag{Decode(data, d2i_PKCS7)})
        return ContentsOf(bag);
    if (const Handle<PKCS12, PKCS12_free> file{Decode(data, d2i_PKCS12)})
        return ReadPkcs12(file.get(), passPhrase);
    if (data.find(kPemBegin) != data.npos)
        return ReadPem(data, passPhrase);
    throw EPkiError("The data is no certificate in PEM, DER, PKCS #7 or PKCS #12");
}

// Each key directly follows its certificate; a certificate without a key contributes only itself.
std::string WritePem(const CertificateList& certificates, std::string_view passPhrase) {
    std::string text;
    for (const Certificate& certificate : certificates) {
        text += certificate.ToPem();
        if (certificate.Key())
            text += certificate.Key()->ToEncryptedPem(passPhrase);
    }
    return text;
}

Bytes WritePkcs12(const Certificate& certificate, std::string_view passPhrase) {
    if (!certificate.Key())
        throw EPkiError("The certificate has no private key");
    const std::string phrase(passPhrase);
    const std::string name = certificate.Subject().CommonName();
    // The subject's common name becomes the friendly name that other programs display. The null
    // argument means that no chain certificates are included.
    const Handle<PKCS12, PKCS12_free> file(
        Check(PKCS12_create(phrase.c_str(), name.c_str(), certificate.Key()->Native(), certificate.Native(), nullptr,
                            NID_aes_256_cbc, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0),
              "Unable to write the PKCS #12 file"));
    return Encode(file.get(), i2d_PKCS12);
}

Bytes WriteCertificateBag(const CertificateList& certificates) {
    constexpr std::string_view kAction = "Unable to write the certificate bag";
    const Bag bag(Check(PKCS7_new(), kAction));
    // Setting the type creates `d.sign`, so it has to come before both the access below and the
    // adding of certificates.
    Check(PKCS7_set_type(bag.get(), NID_pkcs7_signed), kAction);
    // The bag signs no content, but its inner content type must still be named for the structure
    // to encode. The object comes from OpenSSL's static table and needs no freeing.
    bag->d.sign->contents->type = OBJ_nid2obj(NID_pkcs7_data);
    for (const Certificate& certificate : certificates)
        Check(PKCS7_add_certificate(bag.get(), certificate.Native()), kAction);
    return Encode(bag.get(), i2d_PKCS7);
}

CertificateList SystemCertificates() {
    const QuietErrors quiet;
    const char* chosen = std::getenv(X509_get_default_cert_dir_env());
    // A variable that is set but empty still replaces the default folder, and the result is then
    // an empty list.
    std::istringstream folders(chosen ? chosen : X509_get_default_cert_dir());
    CertificateList certificates;
    // The value may name several folders, as in "/a:/b", and they are read in that order.
    for (std::string folder; std::getline(folders, folder, ':');)
        AddFolder(folder, certificates);
    return certificates;
}

} // namespace qx5
