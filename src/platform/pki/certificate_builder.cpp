/*
 * Makes RSA keys, self-signed certificates and certificate requests with OpenSSL. KeyGeneration
 * runs GenerateRsaKey on a thread of its own and publishes the outcome through done_, which Result
 * tests before it touches result_. MakeSelfSigned and MakeRequest fill a native object with the
 * names that MakeName and AlternativeNameExtension build, sign it once it is complete, and return
 * it as a value together with the key.
 */
#include "platform/pki/certificate_builder.h"

#include "platform/pki/openssl_support.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <condition_variable>
#include <mutex>

#include <algorithm>

namespace qx5 {

using namespace openssl;

namespace {

using KeyContext = Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Name = Handle<X509_NAME, X509_NAME_free>;
using Extension = Handle<X509_EXTENSION, X509_EXTENSION_free>;
using Extensions = Handle<STACK_OF(X509_EXTENSION), [](STACK_OF(X509_EXTENSION) * stack) {
    // Frees the elements along with the stack, so an extension that is pushed must be given up by
    // its former owner.
    sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
}>;

/// OpenSSL asks between candidate primes whether to go on; a zero answer ends the generation.
int KeepGoing(EVP_PKEY_CTX* context) {
    // Points to the token on the stack of GenerateRsaKey. With no token set, the generation simply
    // goes on.
    const auto* stop = static_cast<const std::stop_token*>(EVP_PKEY_CTX_get_app_data(context));
    return stop && stop->stop_requested() ? 0 : 1;
}

const EVP_MD* Digest(HashAlgorithm digest) {
    switch (digest) {
    case HashAlgorithm::Sha1: return EVP_sha1();
    case HashAlgorithm::Sha384: return EVP_sha384();
    case HashAlgorithm::Sha512: return EVP_sha512();
    case HashAlgorithm::Sha256:
    // An algorithm not listed here, such as Md5, gives SHA-256 and no error.
    default: return EVP_sha256();
    }
}

// The string type is chosen per entry: the country first, then the entry's own choice, then
// `strings`. Even Printable yields to UTF8String when the value has other characters, so "Example
// Ltd." becomes a PrintableString and "a@b" a UTF8String.
Name MakeName(const std::vector<NameEntry>& entries, NameStrings strings) {
    Name name(Check(X509_NAME_new(), "No memory"));
    for (const NameEntry& entry : entries) {
        const int nid = OBJ_txt2nid(entry.type.c_str());
        if (nid == NID_undef)
            throw EPkiError("Unknown name attribute " + entry.type);
        // RFC 5280, appendix A: a country code is always a PrintableString.
        const NameStrings chosen = nid == NID_countryName ? NameStrings::Printable : entry.strings.value_or(strings);
        const int type = chosen == NameStrings::Printable && IsPrintableString(entry.value) ? V_ASN1_PRINTABLESTRING
                                                                                            : V_ASN1_UTF8STRING;
        // The -1 appends and the 0 opens a new relative name for each attribute, so the encoded
        // order is that of `entries`.
        Check(X509_NAME_add_entry_by_NID(name.get(), nid, type, Data(entry.value), static_cast<int>(entry.value.size()),
                                         -1, 0),
              "Unable to write the name attribute " + entry.type);
    }
    return name;
}

// Ownership moves in steps: the value goes to the general name through set0, and the name to the
// stack through the push. That is why nothing is freed here.
void AddName(GENERAL_NAMES* names, int type, const std::string& value) {
    if (value.empty())
        return;
    GENERAL_NAME* name = nullptr;
    if (type == GEN_IPADD) {
        // Turns the text into raw bytes, 4 for IPv4 and 16 for IPv6, which is the form AltNames
        // reads back.
        ASN1_OCTET_STRING* address = Check(a2i_IPADDRESS(value.c_str()), "Not an IP address: " + value);
        name = GENERAL_NAME_new();
        GENERAL_NAME_set0_value(name, GEN_IPADD, address);
    } else {
        ASN1_IA5STRING* text = ASN1_IA5STRING_new();
        ASN1_STRING_set(text, value.data(), static_cast<int>(value.size()));
        name = GENERAL_NAME_new();
        GENERAL_NAME_set0_value(name, type, text);
    }
    sk_GENERAL_NAME_push(names, name);
}

/// Null when there are no names.
Extension AlternativeNameExtension(const AlternativeNames& alternative) {
    // The extension must hold at least one name, so the callers leave it out altogether on null.
    if (alternative.Empty())
        return nullptr;
    const Handle<GENERAL_NAMES, GENERAL_NAMES_free> names(GENERAL_NAMES_new());
    AddName(names.get(), GEN_EMAIL, alternative.email);
    AddName(names.get(), GEN_DNS, alternative.host);
    AddName(names.get(), GEN_IPADD, alternative.ipAddress);
    AddName(names.get(), GEN_URI, alternative.uri);
    return Extension(Check(X509V3_EXT_i2d(NID_subject_alt_name, 0, names.get()), "Unable to write the names"));
}

Extension ConfExtension(int nid, const char* value) {
    // No configuration or context is needed, because the values passed in are plain keyword lists
    // that refer to no other section or certificate.
    return Extension(Check(X509V3_EXT_conf_nid(nullptr, nullptr, nid, value), "Unable to write an extension"));
}

void SetTime(ASN1_TIME* field, SystemTime time) {
    Check(ASN1_TIME_set(field, std::chrono::system_clock::to_time_t(time)) != nullptr, "Unable to set a time");
}

} // namespace

PrivateKey GenerateRsaKey(int bits, const std::stop_token& stop) {
    if (bits < 512 || bits > 16384)
        throw EPkiError("Unsupported key length");
    const KeyContext context(Check(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), "No RSA"));
    Check(EVP_PKEY_keygen_init(context.get()), "Unable to generate a key");
    Check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits), "Unsupported key length");
    // OpenSSL keeps only the pointer, so this copy has to live until EVP_PKEY_generate returns.
    std::stop_token token = stop;
    EVP_PKEY_CTX_set_app_data(context.get(), &token);
    EVP_PKEY_CTX_set_cb(context.get(), KeepGoing);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_generate(context.get(), &key) <= 0) {
        // A stop and a real failure both end in the same return value; the token tells them apart.
        // After a stop the error queue is emptied, so that the entries of the aborted run do not
        // turn up in a later call's error.
        if (token.stop_requested()) {
            ERR_clear_error();
            throw EKeyGenerationCancelled("Key generation cancelled");
        }
        Fail("Unable to generate a key");
    }
    return PrivateKey::Adopt(key);
}

// The thread starts in the initializer and uses result_ and done_ at once. It is declared last in
// the class so that both exist before it runs and are destroyed only after it is joined.
KeyGeneration::KeyGeneration(int bits, std::chrono::seconds timeLimit)
    : thread_([this, bits, timeLimit](std::stop_token stop) {
          // The time limit is a second source of the same stop.
          std::stop_source limit;
          // Passes on a stop that Cancel or the destructor requests.
          const std::stop_callback forward(stop, [&limit] { limit.request_stop(); });
          std::jthread clock([&limit, timeLimit](std::stop_token done) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              // The predicate is always false, so the wait ends only at the time limit or when the
              // clock itself is stopped, and gives false either way. The second test keeps a
              // finished generation from being counted as timed out. If the key is ready after 2
              // of 60 seconds, the clock's destructor requests its stop and the wait ends then,
              // not after the full minute.
              if (!wake.wait_for(lock, done, timeLimit, [] { return false; }) && !done.stop_requested())
                  limit.request_stop();
          });
          try {
              result_ = GenerateRsaKey(bits, limit.get_token());
          } catch (...) {
              // An exception that left the thread function would end the program, so it is kept
              // for Result to throw.
              result_ = std::current_exception();
          }
          // Must follow the write of result_: whoever reads true here may read the result without
          // a lock.
          done_.store(true);
      }) {}

KeyGeneration::~KeyGeneration() {
    // Only asks for the stop; the waiting happens when thread_ is destroyed after this body.
    thread_.request_stop();
}

PrivateKey KeyGeneration::Result() const {
    if (!done_.load())
        throw EPkiError("Key generation still runs");
    // Once done_ is set, result_ holds either the key or the exception, and Result may be called
    // repeatedly.
    if (const auto* failure = std::get_if<std::exception_ptr>(&result_))
        std::rethrow_exception(*failure);
    return std::get<PrivateKey>(result_);
}

Bytes NewSerialNumber() {
    Bytes serial = RandomBytes(16);
    // Bit 7 clear keeps it positive without a padding byte; bit 6 set keeps the first byte from being zero, so that
    // the DER encoding always has all 16 bytes and no more.
    serial[0] = static_cast<char>((static_cast<unsigned char>(serial[0]) & 0x7f) | 0x40);
    // For example, a first byte of 0xF3 ends as 0x73 and one of 0x05 as 0x45, which leaves 126
    // random bits.
    return serial;
}

bool IsPrintableString(std::string_view text) {
    // The explicit ranges keep the test independent of the locale and valid for negative char
    // values, so bytes of UTF-8 sequences are refused. An empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
    });
}

Certificate MakeSelfSigned(const SelfSignedSpec& spec, const PrivateKey& key) {
    const Handle<X509, X509_free> certificate(Check(X509_new(), "No memory"));
    X509* native = certificate.get();
    Check(X509_set_version(native, X509_VERSION_3), "Unable to write the certificate");

    const Bytes serial = NewSerialNumber();
    const Handle<BIGNUM, BN_free> number(
        Check(BN_bin2bn(Data(serial), static_cast<int>(serial.size()), nullptr), "No memory"));
    // Writes into the serial number object that the certificate already owns.
    Check(BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(native)) != nullptr, "Unable to set the serial");

    const Name name = MakeName(spec.subject, spec.strings);
    Check(X509_set_subject_name(native, name.get()), "Unable to set the subject");
    // The same name in both places is what lets IsSelfSigned hold for the result.
    Check(X509_set_issuer_name(native, name.get()), "Unable to set the issuer");
    SetTime(X509_getm_notBefore(native), spec.notBefore);
    SetTime(X509_getm_notAfter(native), spec.notAfter);
    Check(X509_set_pubkey(native, key.Native()), "Unable to set the key");

    // No basic constraints are written, so IsCA is false for the result.
    const Extension usage = ConfExtension(NID_key_usage, "digitalSignature,keyEncipherment,dataEncipherment");
    const Extension purposes = ConfExtension(NID_ext_key_usage, "serverAuth,clientAuth");
    // The certificate takes a copy, so the handle still frees its own extension.
    Check(X509_add_ext(native, usage.get(), -1), "Unable to add an extension");
    Check(X509_add_ext(native, purposes.get(), -1), "Unable to add an extension");
    if (const Extension names = AlternativeNameExtension(spec.alternativeNames))
        Check(X509_add_ext(native, names.get(), -1), "Unable to add an extension");

    // The signature covers all that was set above, so any field has to be written before this
    // line.
    Check(X509_sign(native, key.Native(), Digest(spec.digest)), "Unable to sign the certificate");
    // Share takes its own reference before the local handle drops the first one.
    return Certificate::Share(native).WithKey(key);
}

CertificateRequest MakeRequest(const RequestSpec& spec, const PrivateKey& key) {
    const Handle<X509_REQ, X509_REQ_free> request(Check(X509_REQ_new(), "No memory"));
    X509_REQ* native = request.get();
    Check(X509_REQ_set_version(native, X509_REQ_VERSION_1), "Unable to write the request");
    const Name name = MakeName(spec.subject, NameStrings::Utf8);
    Check(X509_REQ_set_subject_name(native, name.get()), "Unable to set the subject");
    Check(X509_REQ_set_pubkey(native, key.Native()), "Unable to set the key");
    if (Extension names = AlternativeNameExtension(spec.alternativeNames)) {
        Extensions extensions(sk_X509_EXTENSION_new_null());
        // The stack now owns the extension and frees it; without the release it would be freed
        // twice.
        sk_X509_EXTENSION_push(extensions.get(), names.release());
        Check(X509_REQ_add_extensions(native, extensions.get()), "Unable to add the names");
    }
    Check(X509_REQ_sign(native, key.Native(), Digest(spec.digest)), "Unable to sign the request");
    const Bio pem = WriteBio();
    Check(PEM_write_bio_X509_REQ(pem.get(), native), "Unable to write the request");
    // The result is read back from the PEM just written, so it holds the request exactly as
    // encoded.
    return CertificateRequest::FromPem(Written(pem)).WithKey(key);
}

} // namespace qx5
