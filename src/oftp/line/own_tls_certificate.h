#pragma once

#include "common/events/event_data.h"

#include "platform/pki/certificate.h"

#include <mutex>
#include <optional>
#include <string>

namespace qx5 {

/// What a station without an own TLS certificate is told, at its first start and on the OFTP 2 page.
std::string TlsWithoutCertificateWarning();

/// The own TLS certificate with its key and issuers, validated when it changes rather than for every call; its end of
/// validity is still checked each time. For any thread.
class OwnTlsCertificate {
public:
    /// What is wrong with the own TLS certificate, with its text.
    struct Flaw {
        /// The numbers are the code of the listener's state, as screens and the monitor show it.
        enum class Code : int {
            none = 0,
            notChosen = kTlsListenerWithoutCertificate, ///< no own certificate for TLS is chosen
            notInStore = -2,                            ///< the chosen one is not in the certificate store
            keyInaccessible = -3,                       ///< its private key cannot be used
            issuersMissing = -4,
            expired = -5,
            invalid = -6,
            loadFailed = -9, ///< loading it failed; the text tells why
        };

        Code code = Code::none;
        std::string text;

        /// There is a certificate to present, flawless or with its issuers missing, expired or invalid.
        bool Presentable() const {
            using enum Code;
            return code == none || code == issuersMissing || code == expired || code == invalid;
        }
        /// The code as the listener's state carries it.
        int Number() const { return static_cast<int>(code); }
    };

    /// None when there is no usable one; `chain` gets its issuers.
    std::optional<Certificate> Get(CertificateList& chain);
    /// Tests the certificate as it stands now.
    Flaw Test();

private:
    void Refresh();
    void Load();

    std::mutex mutex_;
    bool loaded_ = false;
    std::string sha1_; ///< of the certificate loaded
    std::optional<Certificate> certificate_;
    CertificateList chain_;
    Flaw flaw_; ///< found on loading; expiry is judged at each use
};

} // namespace qx5
