#pragma once

#include "platform/pki/certificate.h"

namespace qx5 {

enum class AddChainResult {
    AlreadyAdded = 1,
    Added = 0,
    NotFound = -1,
    NoPrivateKey = -2,
    IssuersMissing = -3, ///< it was added, with those issuers that are known
    Expired = -4,        ///< these two: it was added only when validity is ignored
    Invalid = -5,
};

struct AddChainOptions {
    bool copyPrivateKey = false; ///< by hash, it also says where to look: the own store, else the partners'
    bool ignoreValidity = false;
    bool chain = true; ///< with its issuers
};

/// Certificates of the database, collected with their issuers for a TLS endpoint or a signature. For one thread.
class TCertChainStore {
public:
    /// It is not validated.
    AddChainResult AddChain(const Certificate& certificate, const AddChainOptions& options);
    /// By the digits of a SHA-1 or an MD5 fingerprint.
    AddChainResult AddChain(std::string_view hash, const AddChainOptions& options);
    void Clear();

    const CertificateList& Storage() const { return storage_; }
    /// The certificates that head a chain. Only these are to be taken for a partner; the others merely issue.
    const CertificateList& Chains() const { return heads_; }
    std::optional<Certificate> GetFirstOfChain(std::string_view hash) const;
    /// The stored issuer; none for a root.
    std::optional<Certificate> GetNextOfChain(const Certificate& certificate) const;
    /// `head` and its stored issuers, in the order in which TLS sends them.
    CertificateList GetChain(const Certificate& head) const;

private:
    /// Says whether the issuers, if wanted, are complete.
    bool Store(const Certificate& certificate, const AddChainOptions& options, bool asHead);

    CertificateList storage_;
    CertificateList heads_;
};

} // namespace qx5
