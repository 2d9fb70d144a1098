/*
 * Checks the one enveloped signature of an XML document and tells which of the carried
 * certificates belongs to the signer. The shape is judged first: a single Signature under the
 * root, plain references that cover the root, and unambiguous Ids. Only then are the certificates
 * read, the signer picked from them, and xmlsec run with that signer's key and a short list of
 * reference transforms. A document that fails one of the early steps comes back with the default
 * result, Unverified.
 */
#include "platform/pki/xml_signature.h"

#include "platform/encoding.h"
#include "platform/pki/openssl_support.h"

#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <algorithm>
#include <mutex>

namespace qx5 {

using namespace openssl;
using Result = XmlSignatureCheck::Result;

namespace {

constexpr std::string_view kSignatureNamespace = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kAction = "Unable to check the XML signature";
constexpr std::size_t kMaxCarriedCertificates = 16;

using SignatureContext = Handle<xmlSecDSigCtx, xmlSecDSigCtxDestroy>;

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // If this throws, the flag stays unset and the next call tries again.
        Check(xmlSecInit() >= 0 && xmlSecCryptoInit() >= 0, kAction);
        // By default xmlsec prints its errors to stderr. The empty callback silences it for the
        // whole process.
        xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
    });
}

std::vector<XmlNode> SignatureElements(XmlNode parent, std::string_view name) {
    std::vector<XmlNode> elements = parent.Elements(name);
    // An element that has the right name but comes from another vocabulary must not count as part
    // of the signature.
    std::erase_if(elements, [](XmlNode element) { return element.NamespaceUri() != kSignatureNamespace; });
    return elements;
}

/// The name that a reference "#name" may use, which keeps XPointer expressions out.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name.find_first_of("()'\" \t\r\n") == name.npos;
}

/// Makes "Id" attributes known as such. False when two elements share one, for a reference must leave no choice.
bool RegisterIds(XmlDocument& document) {
    for (const XmlNode id : document.SelectNodes("//@Id")) {
        const std::string value = id.Text();
        const auto* name = reinterpret_cast<const xmlChar*>(value.c_str());
        auto* attribute = reinterpret_cast<xmlAttr*>(id.Native());
        const xmlAttr* known = xmlGetID(document.Native(), name);
        // An attribute that is already registered as itself is fine, so the same document can be
        // checked again.
        if (known && known != attribute)
            return false;
        // "#name" is resolved through the document's ID table, so the entry must exist before
        // Verify runs.
        if (!known)
            xmlAddID(nullptr, document.Native(), name, attribute);
    }
    return true;
}

bool CoversRoot(XmlNode signature) {
    const std::vector<XmlNode> signedInfos = SignatureElements(signature, "SignedInfo");
    if (signedInfos.size() != 1)
        return false;
    const std::optional<std::string> rootId = signature.Parent().Attribute("Id");
    bool covered = false;
    for (const XmlNode reference : SignatureElements(signedInfos.front(), "Reference")) {
        const std::optional<std::string> uri = reference.Attribute("URI");
        // One reference of another form refuses the whole signature, even if a second one covers
        // the root. A bare "#" fails too, as its name is empty.
        if (!uri || !(uri->empty() || (uri->front() == '#' && IsPlainName(uri->substr(1)))))
            return false;
        // An empty URI means the whole document, and is tested first because substr(1) of an empty
        // string would throw. A root without an Id equals no name. With the root Id "a", the URIs
        // "#b" and "#a" cover the root through the second.
        covered = covered || uri->empty() || uri->substr(1) == rootId;
    }
    return covered;
}

// Takes the first 16 certificates at most, which limits the pairwise search in SignerAmong to 16
// times 16 comparisons.
CertificateList CarriedCertificates(XmlNode signature) {
    CertificateList certificates;
    for (const XmlNode keyInfo : SignatureElements(signature, "KeyInfo"))
        for (const XmlNode data : SignatureElements(keyInfo, "X509Data"))
            for (const XmlNode element : SignatureElements(data, "X509Certificate"))
                if (certificates.size() < kMaxCarriedCertificates)
                    certificates.push_back(Certificate::FromDer(FromBase64(element.Text()).value_or("")));
    return certificates;
}

/// The certificate at the bottom of the carried chain.
const Certificate& SignerAmong(const CertificateList& carried) {
    // Finds the first certificate that issued none of the others: among a root, an intermediate
    // and a leaf, in whatever order, that is the leaf. Leaving out the candidate itself keeps a
    // self-signed certificate from being ruled out by its own signature.
    const auto signer = std::ranges::find_if(carried, [&](const Certificate& candidate) {
        return std::ranges::none_of(
            carried, [&](const Certificate& other) { return other != candidate && other.IsIssuedBy(candidate); });
    });
    // If each certificate issued another one there is no bottom, and the first is taken. The list
    // must not be empty.
    return signer == carried.end() ? carried.front() : *signer;
}

void AllowOnlyHarmlessTransforms(xmlSecDSigCtx* context) {
    // Once one transform is enabled, xmlsec refuses those that are not. The digests are listed
    // because a reference's digest method is checked against the same list.
    for (const xmlSecTransformId id :
         {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId, xmlSecTransformExclC14NId,
          xmlSecTransformExclC14NWithCommentsId, xmlSecTransformSha1Id, xmlSecTransformSha224Id,
          xmlSecTransformSha256Id, xmlSecTransformSha384Id, xmlSecTransformSha512Id})
        Check(xmlSecDSigCtxEnableReferenceTransform(context, id) >= 0, kAction);
    context->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
    // A manifest would bring in references of its own, which CoversRoot does not look at.
    context->flags |= XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
}

/// With a key of its own the context ignores KeyInfo, and so fetches nothing.
void UseKeyOf(const Certificate& signer, xmlSecDSigCtx* context) {
    Handle<EVP_PKEY, EVP_PKEY_free> key(Check(X509_get_pubkey(signer.Native()), kAction));
    Handle<xmlSecKeyData, xmlSecKeyDataDestroy> value(Check(xmlSecOpenSSLEvpKeyAdopt(key.get()), kAction));
    // The key data owns the key from here on, and keeping it in the handle would free it twice.
    // Letting go before the adoption succeeded would leak it on failure.
    static_cast<void>(key.release());
    context->signKey = Check(xmlSecKeyCreate(), kAction);
    Check(xmlSecKeySetValue(context->signKey, value.get()) >= 0, kAction);
    // The same handover: the value now belongs to signKey, which is destroyed with the context.
    static_cast<void>(value.release());
}

bool HasFailedReference(xmlSecDSigCtx* context) {
    for (xmlSecSize i = 0; i < xmlSecPtrListGetSize(&context->signedInfoReferences); ++i) {
        const auto* reference =
            static_cast<xmlSecDSigReferenceCtx*>(xmlSecPtrListGetItem(&context->signedInfoReferences, i));
        if (reference->status != xmlSecDSigStatusSucceeded)
            return true;
    }
    return false;
}

Result Verify(XmlNode signature, const Certificate& signer) {
    const SignatureContext context(Check(xmlSecDSigCtxCreate(nullptr), kAction));
    AllowOnlyHarmlessTransforms(context.get());
    UseKeyOf(signer, context.get());
    // A negative return means that the signature could not be processed, for example because of a
    // transform that is not enabled. A mere mismatch is reported through status.
    if (xmlSecDSigCtxVerify(context.get(), signature.Native()) < 0)
        return Result::Unverified;
    if (context->status == xmlSecDSigStatusSucceeded)
        return Result::Valid;
    // A failed reference means that the digest of the content no longer fits; otherwise it is the
    // signature value that does not fit the key.
    return HasFailedReference(context.get()) ? Result::Altered : Result::Unverified;
}

} // namespace

XmlSignatureCheck CheckEnvelopedSignature(XmlDocument& document) {
    InitialiseOnce();
    const QuietErrors quiet;
    const std::vector<XmlNode> signatures = SignatureElements(document.Root(), "Signature");
    // RegisterIds goes last because it changes the document's ID table, which the other two tests
    // only spare themselves by coming first.
    if (signatures.size() != 1 || !CoversRoot(signatures.front()) || !RegisterIds(document))
        return {};

    XmlSignatureCheck check;
    check.carried = CarriedCertificates(signatures.front());
    // SignerAmong relies on there being at least one certificate.
    if (check.carried.empty())
        return {};
    const Certificate& signer = SignerAmong(check.carried);
    check.result = Verify(signatures.front(), signer);
    // signer refers to an element of check.carried, so the result is given a copy of its own.
    if (check.result != Result::Unverified)
        check.signer = signer;
    return check;
}

} // namespace qx5
