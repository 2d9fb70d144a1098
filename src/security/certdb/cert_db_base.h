#pragma once

#include "security/certdb/cert_db_file.h"
#include "security/validation/validator.h"

#include <mutex>

namespace qx5 {

/// A certificate that has come back from the authority, joined with the key of its request.
struct IssuedCertificate {
    Certificate certificate;
    TCertRequest request;
};

/// The references and requests of certdb.xml, with the validator: the part of the certificate database that knows no
/// stores. For any thread. All that it hands out are copies; a write that fails throws.
class TCertDBBase {
public:
    TCertDBBase();
    TCertDBBase(const TCertDBBase&) = delete;
    TCertDBBase& operator=(const TCertDBBase&) = delete;

    /// Throws when the file is damaged.
    void LoadFromFile();
    /// Writes the file when something has changed.
    void SaveToFile();

    /// Nothing changes between these two, which one thread must call.
    void StartBackup() { sync_.lock(); }
    void EndBackup() { sync_.unlock(); }

    std::optional<TCertItem> GetOwnCertItem(std::string_view name, int mandantIdx) const;
    /// The two setters write the file.
    void SetOwnCertItem(std::string_view name, int mandantIdx, TCertItem item);
    void SetPartnerCertItem(std::string_view name, std::string_view keyCode, TCertItem item);

    std::vector<TCertRequest> GetRequests() const;
    std::optional<TCertRequest> FindCertRequest(BytesView fingerPrint) const;
    /// The request that a reference stands for, with its key.
    std::optional<CertificateRequest> GetCertRequest(const TCertReference& reference) const;
    /// `request` comes with its key. These two leave the writing to the caller.
    TCertRequest AddCertificateReq(const CertificateRequest& request);
    void DeleteRequestItem(const TCertRequest& request);
    /// None when no request holds the certificate's key.
    std::optional<IssuedCertificate> FindCertReqByKeyAndAddKey(const Certificate& certificate) const;
    /// The same for a certificate file in any encoding; it throws what an operator should read.
    IssuedCertificate FindCertReqAndAddKey(const Path& file) const;

    /// Given the item, the certificate and its first day; says from when on the certificate is to be used.
    using UseFromChooser = std::function<DateTime(const TCertItem&, const Certificate&, DateTime)>;
    /// Turns the own references to the request into references to its certificate, and counts them. Nothing is locked
    /// while `chooseUseFrom` runs. It leaves the writing to the caller.
    int ReplaceRequestReferences(const TCertRequest& request, const Certificate& certificate,
                                 const UseFromChooser& chooseUseFrom = {});

    /// Adds the known issuers that `storage` lacks, and says whether they reach up to a root.
    bool ExportChainToStore(const Certificate& certificate, CertificateList& storage, bool includePassedCert) const;

protected:
    ~TCertDBBase() = default;

    // With `sync_` held.
    /// For what is about to change.
    CertDBContents& Modify();
    const CertDBContents& Contents() const { return contents_; }
    void SaveLocked();
    std::optional<TCertItem> OwnCertItemLocked(std::string_view name, int mandantIdx) const;
    void SetOwnCertItemLocked(std::string_view name, int mandantIdx, TCertItem item);
    void SetPartnerCertItemLocked(std::string_view name, std::string_view keyCode, TCertItem item);

    /// The database's lock, around the references, the requests, the stores and the validator's sources. A public
    /// member takes it for itself and calls none of the others while it holds it; the steps that need it say so in
    /// their names ("…Locked"). It is never held while a certificate is validated, which may wait for a server.
    ///
    /// Lock order, outermost first:
    ///  1. a caller's locks (the job list's, a session's, the backup's);
    ///  2. this lock, which a backup holds while it copies the files;
    ///  3. the certificate stores' files and the lists of trusted services as they are read.
    /// The settings are read before it is taken; nothing under it calls the database.
    mutable std::mutex sync_;
    TQX5_Validator validator_;

private:
    const Path file_;
    CertDBContents contents_;
    bool modified_ = false;
};

} // namespace qx5
