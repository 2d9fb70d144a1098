#pragma once

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "security/certdb/cert_db_base.h"
#include "security/certdb/cert_file_store.h"
#include "security/certdb/cert_trust.h"
#include "security/cms/cert_identifier.h"

#include <span>

namespace qx5 {

/// How a partner describes one of its certificates in a certificate exchange.
struct PartnerCertQuery {
    DistinguishedName issuer;
    std::optional<DistinguishedName> subject;
    Bytes serialNumber;
    Bytes authorityKeyId;
    TCertRefKeyUsageSet keyUsages;
    bool testExtendedKeyUsages = false;
};

/// A certificate that a partner's entry expects.
struct PartnerDefault {
    std::string keyCode;
    TCertReference reference;
};

/// The certificate database: own and partner certificates, and which of them to use when; the trusted issuers and
/// the verdicts on a certificate are its `Trust()`. For any thread. All that it hands out are copies; a write that
/// fails throws.
///
/// Moments are local times. Whatever asks for a valid certificate may wait for a revocation server.
class TCertDB final : public TCertDBBase {
public:
    using enum TCertDBStore;

    /// Reads the stores, but not yet certdb.xml. Throws when the own or the partners' store is damaged.
    TCertDB();
    ~TCertDB();

    /// The trusted issuers, the trust lists and the verdicts on a certificate for each use.
    CertTrust& Trust() { return *trust_; }
    const CertTrust& Trust() const { return *trust_; }
    /// "SECURITY", under which its own work is logged.
    const OperationPtr& Operation() const { return operation_.Get(); }

    // Stores

    /// Only the own store keeps a private key; only the own, the partners' and the user's store can change.
    void AddCertificate(const Certificate& certificate, TCertDBStore store);
    void DeleteCertificate(const Certificate& certificate, TCertDBStore store);
    void DeleteCertificate(const TCertReference& reference);
    bool IsCertificatePresent(const Certificate& certificate, TCertDBStore store) const;
    bool IsCertificatePresent(const TCertReference& reference) const;
    std::optional<Certificate> GetCert(const TCertReference& reference, bool copyPrivateKey = false) const;
    /// In the own or the partners' store, by the bytes of a SHA-1 or an MD5 fingerprint.
    std::optional<Certificate> FindCertificateByHash(BytesView digest, TCertDBStore store, bool copyPrivateKey) const;
    std::optional<Certificate> FindCertificateBySHA1(std::string_view text, TCertDBStore store,
                                                     bool copyPrivateKey) const;
    /// The first partner certificate that `certificate` renews: the same whole subject and issuer, and the same issuer
    /// key (authority key identifier). None when `certificate` names no issuer key.
    std::optional<Certificate> FindPartnerCertByIssuerAndName(const Certificate& certificate) const;
    /// Searches the own store, the partners' and then `additional`. It comes without its key.
    std::optional<Certificate> LookupCertificate(const CertIdentifier& id, TCertDBStores stores,
                                                 const CertificateList& additional = {}) const;
    /// A new reference for each certificate; none for the trust lists.
    TCertRefList GetCertRefsFromStore(TCertDBStore store) const;
    /// With their keys: all, or those of client 0 that an item has for the purpose.
    CertificateList CopyAllOwnCerts() const;
    CertificateList CopyAllOwnCerts(std::string_view itemName, TCertUsage usage) const;
    /// The valid ones that the partner's item has for the purpose.
    CertificateList CopyAllPartnerCerts(std::string_view keyCode, TCertUsage usage, std::string_view itemName) const;
    void SaveOwnCertificates();

    // Choosing a certificate

    std::optional<TCertItem> GetPartnerCertItem(std::string_view name, std::string_view keyCode,
                                                bool onlyValidRefs) const;
    /// Of the references that have the purpose and are valid and in use at `moment`, the newest.
    std::optional<TCertReference> FindValidCert(const TCertRefList& references, TCertUsage usage,
                                                DateTime moment) const;
    /// The same, but when none is valid, the newest invalid one.
    std::optional<TCertReference> FindCert(const TCertRefList& references, TCertUsage usage, DateTime moment) const;
    std::optional<Certificate> GetCertFromCertItem(const std::optional<TCertItem>& item, TCertUsage usage,
                                                   bool copyPrivateKey, DateTime moment) const;
    /// With its key.
    std::optional<Certificate> GetOwnCert(int mandantIdx, TCertUsage usage, std::string_view itemName,
                                          DateTime moment) const;
    std::optional<Certificate> GetPartnerCert(std::string_view keyCode, TCertUsage usage, std::string_view itemName,
                                              DateTime moment) const;
    bool HasOwnCert(std::string_view itemName, int mandantIdx, TCertUsage usage) const;

    // The same for OFTP 2, as fingerprints in lower-case digits; empty when there is none

    std::string GetOwnCertSHA1Hash(int mandantIdx, bool mustBeValid, DateTime moment, TCertUsage usage) const;
    std::string GetPartnerCertSHA1Hash(std::string_view keyCode, TCertUsage usage, DateTime moment) const;
    /// Sorted and joined by commas. A zero `moment` admits any validity period.
    std::string GetAllOwnCertsSHA1Hashes(int mandantIdx, TCertUsage usage, DateTime moment) const;
    std::string GetAllPartnerCertSHA1Hashes(std::string_view keyCode, TCertUsage usage, DateTime moment) const;

    /// One reference for each logical identity that serves one of `usages` at `moment`; zero is now.
    TCertRefList GetAllOwnActiveOFTP2Certs(TCertUsageSet usages, int mandantIdx, DateTime moment = {}) const;
    /// The moments at which own certificates will come into use.
    std::vector<DateTime> GetOwnCertsFutureUsageDates(int mandantIdx) const;
    /// The expectation that `certificate` meets: that partner's, or with an empty key code anybody's.
    std::optional<PartnerDefault> GetPartnerDefault(std::string_view keyCode, const Certificate& certificate) const;
    std::optional<Certificate> FindPartnerCert(std::string_view keyCode, const PartnerCertQuery& query) const;

    // Changing the references of OFTP 2. Each writes certdb.xml.

    /// Adds a certificate, which also inherits the purposes of the references that match `existing`, or else itself.
    /// True when it met such a reference. False is no failure, unless `existing` was given: then nothing was added.
    bool AddPartnerCert(std::string_view keyCode, TCertUsageSet usages, DateTime useFrom,
                        const std::optional<Certificate>& existing, const Certificate& newCert);
    /// Puts one reference in the place of those that match `oldCert`; false when none does.
    bool ReplacePartnerCert(std::string_view keyCode, const Certificate& newCert, const Certificate& oldCert);
    /// For every partner that uses `oldCert` for TLS; false when none does.
    bool ReplacePartnerTLSCert(const Certificate& oldCert, const Certificate& newCert);
    /// The same for that one partner's items: another partner's entries stay as they are.
    bool ReplacePartnerTLSCert(std::string_view keyCode, const Certificate& oldCert, const Certificate& newCert);
    /// The TLS certificates that the partner's items of these names refer to, valid or not, without keys.
    CertificateList PartnerTLSCertificates(std::string_view keyCode, std::span<const std::string_view> items) const;
    /// With TLS among the purposes, it becomes the TLS certificate and nothing else.
    void SetOwnCert(const Certificate& certificate, int mandantIdx, TCertUsageSet usages);
    /// Marks the other own references with the identity of `oldRef`, or else of `newRef`, as being replaced.
    void PrepareCertificateRevoke(const TCertReference& newRef, const std::optional<TCertReference>& oldRef,
                                  int mandantIdx);
    void RemoveReferencesMarkedAsRevoked();

    /// Whether a reference to a certificate has none, or an invalid one, at `moment`; zero is now.
    bool IsInvalid(const TCertReference& reference, DateTime moment = {}) const;

private:
    // With the lock held.
    void AddCertificateLocked(const Certificate& certificate, TCertDBStore store);
    std::optional<TCertItem> PartnerCertItemLocked(std::string_view name, std::string_view keyCode) const;

    const TCertFileStore* StoreOf(TCertDBStore store) const;
    TCertFileStore* ChangeableStore(TCertDBStore store);
    void Remove(BytesView sha1, TCertDBStore store);
    std::optional<TCertItem> OwnItemFor(TCertUsage usage, std::string_view itemName, int mandantIdx) const;
    CertificateList CertsOf(const std::optional<TCertItem>& item, TCertUsage usage, bool copyPrivateKey) const;

    OperationScope operation_;
    TCertOwnStore ownCertificates_;
    TCertFileStore partnerCertificates_;
    std::unique_ptr<CertTrust> trust_; ///< made once the own and the partners' stores are read
    Subscription passphraseChanged_;
};

/// The database, from the start of the module "SECURITY1" until its stop. Throws at other times.
TCertDB& CertDB();
/// The same, or null.
TCertDB* FindCertDB();
/// True in the first seconds after the start, when a good certificate may still count as invalid because the list
/// that names its issuer has not loaded. Work that would fail for good over that must wait.
bool TrustListsArePending();

} // namespace qx5
