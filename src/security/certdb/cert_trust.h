#pragma once

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "platform/main_loop.h"
#include "security/certdb/cert_file_store.h"
#include "security/tsl/tsl_store_list.h"
#include "security/validation/validator.h"

#include <atomic>
#include <mutex>
#include <set>

namespace qx5 {

enum class TCerDBInitState {
    isNotInitialized, ///< only the user's issuers are trusted
    isRegLoaded,      ///< the default issuers too
    isInitialized,    ///< the trust lists too
};

/// What an issuer in a presented TLS chain says of its right to issue.
enum class TIssuerType { noIssuer, unknownIssuer, knownIssuer, knownIssuerNoKey };

/// The other end of an outgoing TLS connection.
struct TlsServer {
    std::string domainName;
    std::string ipAddress;
    bool noDomain = false; ///< the certificate need not be made out to either
};

/// The issuers that the certificate database trusts (the default store, the user's store and the trust lists, as the
/// settings choose them), and its verdicts on a certificate for each use. Part of `TCertDB`, whose lock guards the
/// issuers' stores too. None of the validations throws; messages go to the calling thread's operation.
class CertTrust final : public ITrustListChecks {
public:
    /// What the settings choose of the validator's sources; read before the lock is taken.
    struct SourceChoice {
        bool useSysStores = false;
        bool mandatoryCheck = false;
        bool useDefaults = false;
        bool useLists = false;
    };

    /// Reads the issuers' stores and the trust lists. `sync` is the database's lock, `validator` its validator, and
    /// `partners` its partners' store, which an outgoing TLS connection may trust a self-signed certificate from.
    CertTrust(std::mutex& sync, TQX5_Validator& validator, const TCertFileStore& partners,
              const OperationPtr& operation);
    ~CertTrust();
    CertTrust(const CertTrust&) = delete;
    CertTrust& operator=(const CertTrust&) = delete;

    // Life cycle. Main thread only, but for the getters.

    /// Trusts the default issuers from now on, and loads the trust lists. It is fully initialised when they are
    /// in, or when they have taken too long; those that come later are trusted then.
    void Activate();
    bool GetInitialized() const;
    /// `handler` runs once, on the main thread: at once when the trust is fully initialised already.
    Subscription AddFullyInitializedHandler(std::function<void()> handler);
    /// Ends a running update, and no longer trusts the lists or waits for any server.
    void DestroyTSLList();
    /// Null after `DestroyTSLList`.
    TTSLStoreList* TSLList() { return tslList_.get(); }
    /// "SECURITY", under which the database's own work is logged.
    const OperationPtr& Operation() const override { return operation_; }
    /// The subjects of the trusted issuers, sorted.
    std::vector<std::string> ListIsserCommonNames() const;

    // Validation.

    void UpdateValidator();
    TCertificateValidity Validate(const Certificate& certificate, std::optional<SystemTime> moment = {}) const;
    /// The steps of a validation, for an operator.
    std::vector<std::string> ValidateProtocol(const Certificate& certificate,
                                              const ValidationOptions& options = {}) const;
    /// Like `Validate`, but a self-signed certificate counts only when a trusted store holds it.
    TCertificateValidity ValidateTrusted(const Certificate& certificate,
                                         const ValidationOptions& options) const override;
    /// In the four below, `presented` are the issuers that the peer sent along.
    TCertificateValidity ValidateIncomingTLS(const Certificate& certificate, TIssuerType issuerType,
                                             const CertificateList& presented = {}) const;
    /// A self-signed certificate counts only when it is stored as a partner's.
    TCertificateValidity ValidateOutgoingTLS(const Certificate& certificate, const TlsServer& server,
                                             TIssuerType issuerType, const CertificateList& presented = {}) const;
    /// For a server that is no partner.
    TCertificateValidity ValidateForSSL(const Certificate& certificate, const std::string& host,
                                        const CertificateList& presented = {}) const override;
    /// Against the default, the user's and perhaps the system's issuers; revocation is never mandatory.
    TCertificateValidity ValidateForEmail(const Certificate& certificate, const std::string& host,
                                          const CertificateList& presented = {}) const;
    /// `isIssuerInChain`: the peer sent it behind its own certificate.
    static TIssuerType AnalyzeCACertificate(const Certificate& certificate, bool isIssuerInChain = true);

    /// The settings' choice, which is read before the database's lock is taken.
    static SourceChoice ChosenSources();

private:
    // Only for the database, with its lock held.
    friend class TCertDB;
    void UpdateValidatorLocked(const SourceChoice& choice);
    TCertFileStore& UserStoreLocked() { return userStore_; }
    const TCertFileStore& UserStoreLocked() const { return userStore_; }
    const TCertFileStore& DefaultStoreLocked() const { return defaultStore_; }
    /// Whether one of the trust lists holds the certificate.
    bool ListsHoldLocked(const Certificate& certificate) const;

    bool PartnerStoreHolds(const Certificate& certificate) const;
    void LoadIssuerStores();
    void StopFirstUpdateLimit();
    void TSLsLoaded();
    void OdIntfTimerProc();

    std::mutex& sync_;
    TQX5_Validator& validator_;
    const TCertFileStore& partners_;
    OperationPtr operation_;
    std::atomic<TCerDBInitState> state_ = TCerDBInitState::isNotInitialized;
    TCertFileStore defaultStore_;
    TCertFileStore userStore_;
    std::set<std::string> issuerNames_;
    std::unique_ptr<TTSLStoreList> tslList_;
    std::optional<MainLoop::TimerId> firstUpdateLimit_;
    SteadyTime nextTSLUpdate_;
    HookList<std::function<void()>> onFullyInitialized_;
    Subscription tslFinished_;
    Subscription settingsChanged_;
    ModuleRegistration tslUpdater_;
};

} // namespace qx5
