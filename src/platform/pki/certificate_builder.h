#pragma once

#include "platform/crypto.h"
#include "platform/date_time.h"
#include "platform/pki/certificate.h"
#include "platform/pki/certificate_request.h"
#include "platform/pki/pki_error.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

namespace qx5 {

/// Key generation gave up because it was asked to, or ran out of time.
class EKeyGenerationCancelled : public EPkiError {
public:
    using EPkiError::EPkiError;
};

/// Makes an RSA key of `bits`. Throws `EKeyGenerationCancelled` once `stop` is requested, `EPkiError` otherwise.
PrivateKey GenerateRsaKey(int bits, const std::stop_token& stop = {});

/// Makes a key on a thread of its own, so that a screen stays responsive; the owner polls `Done`.
class KeyGeneration {
public:
    /// Starts at once. After `timeLimit` it counts as cancelled.
    KeyGeneration(int bits, std::chrono::seconds timeLimit);
    /// Cancels and waits: OpenSSL checks between candidate primes, so that takes a moment only.
    ~KeyGeneration();

    bool Done() const { return done_.load(); }
    void Cancel() { thread_.request_stop(); }
    /// After `Done`: the key, or throws what the generation threw.
    PrivateKey Result() const;

private:
    std::variant<std::monostate, PrivateKey, std::exception_ptr> result_;
    std::atomic<bool> done_{false};
    std::jthread thread_;
};

/// Alternative names of a certificate or request (RFC 5280, 4.2.1.6); empty ones are left out.
struct AlternativeNames {
    std::string email; ///< rfc822Name
    std::string host;  ///< dNSName
    std::string ipAddress;
    std::string uri;

    bool Empty() const { return email.empty() && host.empty() && ipAddress.empty() && uri.empty(); }
};

/// How the values of a name are tagged.
enum class NameStrings {
    Printable, ///< PrintableString where the value allows it, else UTF8String
    Utf8,      ///< UTF8String throughout
};

/// One attribute of a name to be written: empty values are written too.
struct NameEntry {
    std::string type; ///< "C", "ST", "L", "O", "OU", "CN", "serialNumber", "emailAddress"
    std::string value;
    std::optional<NameStrings> strings; ///< overrides the name's choice for this one
};

struct SelfSignedSpec {
    std::vector<NameEntry> subject; ///< also the issuer
    NameStrings strings = NameStrings::Printable;
    SystemTime notBefore;
    SystemTime notAfter;
    AlternativeNames alternativeNames;
    HashAlgorithm digest = HashAlgorithm::Sha256;
};

struct RequestSpec {
    std::vector<NameEntry> subject;
    AlternativeNames alternativeNames;
    HashAlgorithm digest = HashAlgorithm::Sha256;
};

/// A positive serial number of 16 random bytes, minimally encoded (RFC 5280, 4.1.2.2).
Bytes NewSerialNumber();

/// Whether every character is one that a PrintableString may hold (X.680, 41.4).
bool IsPrintableString(std::string_view text);

/// A version 3 certificate that `key` signs itself, with the key usages digitalSignature, keyEncipherment and
/// dataEncipherment and the purposes of a TLS server and client. It comes with the key.
Certificate MakeSelfSigned(const SelfSignedSpec& spec, const PrivateKey& key);

/// A PKCS #10 request, signed by `key`, that asks for the alternative names when there are any. It comes with the key.
CertificateRequest MakeRequest(const RequestSpec& spec, const PrivateKey& key);

} // namespace qx5
