/*
 * Holds the own and partner references and the certificate requests in memory, as read from
 * certdb.xml, and writes them back. Changes go through Modify(), which raises the modified flag,
 * and SaveLocked() writes the file only while that flag is up. The item setters save at once,
 * whereas the request functions and ReplaceRequestReferences() change memory only, until
 * SaveToFile() or a later setter writes it. A certificate that comes back from the authority is
 * first matched to its request by key and then put in the place of the references to that request.
 */
#include "security/certdb/cert_db_base.h"

#include "common/folders/dir_manager.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "platform/pki/pki_error.h"
#include "security/certdb/cert_paths.h"

#include <algorithm>

namespace qx5 {
namespace {

// The handler covers the whole function, so a failed read and a file without certificates reach
// the operator in the same wording. The list returned is therefore never empty.
CertificateList LoadIssued(const Path& file) try {
    CertificateList certificates = ReadCertificates(ReadFile(file));
    if (certificates.empty())
        throw EPkiError(Tr("The file holds no certificate"));
    return certificates;
} catch (const Exception& error) {
    throw Exception(Format(Tr("Error loading certificate: %s."), error.what()));
}

} // namespace

// Only finds the path; the contents stay empty until LoadFromFile().
TCertDBBase::TCertDBBase() : file_(DirMan().Locate(kCertDBFile)) {}

void TCertDBBase::LoadFromFile() {
    const std::lock_guard lock(sync_);
    try {
        // The assignment happens only after the whole file was read, so a failed load leaves the
        // earlier contents and the flag as they were.
        contents_ = ReadCertDBFile(file_);
    } catch (const EOSError&) {
        throw; // unreadable is not damaged
    } catch (const Exception& error) {
        throw EDamagedStateFile(file_, Format("%s: %s", file_, error.what()));
    }
    modified_ = false;
}

void TCertDBBase::SaveToFile() {
    const std::lock_guard lock(sync_);
    SaveLocked();
}

void TCertDBBase::SaveLocked() {
    if (modified_)
        WriteCertDBFile(file_, contents_);
    // Not reached when the write throws: the flag then stays up, and the next save tries again.
    modified_ = false;
}

CertDBContents& TCertDBBase::Modify() {
    // Raised before the caller has changed anything, so merely asking for the contents counts as a
    // change. Deleting a request that is not there, for example, still makes the next save write.
    modified_ = true;
    return contents_;
}

std::optional<TCertItem> TCertDBBase::GetOwnCertItem(std::string_view name, int mandantIdx) const {
    const std::lock_guard lock(sync_);
    return OwnCertItemLocked(name, mandantIdx);
}

std::optional<TCertItem> TCertDBBase::OwnCertItemLocked(std::string_view name, int mandantIdx) const {
    const TCertItem* item = contents_.ownItems.GetCertItem(name, mandantIdx);
    // The pointer leads into the guarded contents, so the copy has to be made before the lock
    // goes.
    return item ? std::optional(*item) : std::nullopt;
}

void TCertDBBase::SetOwnCertItem(std::string_view name, int mandantIdx, TCertItem item) {
    const std::lock_guard lock(sync_);
    SetOwnCertItemLocked(name, mandantIdx, std::move(item));
}

void TCertDBBase::SetOwnCertItemLocked(std::string_view name, int mandantIdx, TCertItem item) {
    Modify().ownItems.ReplaceCertItem(name, std::move(item), mandantIdx);
    SaveLocked();
}

void TCertDBBase::SetPartnerCertItem(std::string_view name, std::string_view keyCode, TCertItem item) {
    const std::lock_guard lock(sync_);
    SetPartnerCertItemLocked(name, keyCode, std::move(item));
}

void TCertDBBase::SetPartnerCertItemLocked(std::string_view name, std::string_view keyCode, TCertItem item) {
    // The index operator creates an empty item list for a partner that has none yet.
    Modify().partnerItems[std::string(keyCode)].ReplaceCertItem(name, std::move(item));
    SaveLocked();
}

std::vector<TCertRequest> TCertDBBase::GetRequests() const {
    const std::lock_guard lock(sync_);
    return contents_.requests;
}

std::optional<TCertRequest> TCertDBBase::FindCertRequest(BytesView fingerPrint) const {
    const std::lock_guard lock(sync_);
    const auto found = std::ranges::find(contents_.requests, fingerPrint, &TCertRequest::fingerPrint);
    return found == contents_.requests.end() ? std::nullopt : std::optional(*found);
}

std::optional<CertificateRequest> TCertDBBase::GetCertRequest(const TCertReference& reference) const {
    // A reference to a request carries the request's fingerprint as its digest.
    const std::optional<TCertRequest> request = FindCertRequest(reference.digest);
    return request ? request->GetCSR() : std::nullopt;
}

TCertRequest TCertDBBase::AddCertificateReq(const CertificateRequest& request) {
    // Built before the lock is taken, which then covers no more than the append.
    const TCertRequest entry = TCertRequest::Create(request);
    const std::lock_guard lock(sync_);
    return Modify().requests.emplace_back(entry);
}

void TCertDBBase::DeleteRequestItem(const TCertRequest& request) {
    const std::lock_guard lock(sync_);
    std::erase_if(Modify().requests, [&](const TCertRequest& own) { return own.fingerPrint == request.fingerPrint; });
}

std::optional<IssuedCertificate> TCertDBBase::FindCertReqByKeyAndAddKey(const Certificate& certificate) const {
    // Runs over a copy, so the lock is free while keys are compared. A request that yields no CSR
    // is passed over.
    for (const TCertRequest& request : GetRequests())
        if (const auto csr = request.GetCSR(); csr && certificate.BelongsTo(*csr->Key()))
            return IssuedCertificate{certificate.WithKey(*csr->Key()), request};
    return std::nullopt;
}

IssuedCertificate TCertDBBase::FindCertReqAndAddKey(const Path& file) const {
    // Checked before the file is read, so that without any request the operator learns this first,
    // even if the file is unreadable too.
    if (GetRequests().empty())
        throw Exception(Tr("No outstanding certificate requests in data base."));
    // Authorities often send their own certificates along, in any order.
    const CertificateList certificates = LoadIssued(file);
    // In a file with a root, an intermediate and the issued certificate, the first two match no
    // request's key and are skipped, and the third is returned with its key.
    for (const Certificate& certificate : certificates)
        if (std::optional<IssuedCertificate> issued = FindCertReqByKeyAndAddKey(certificate))
            return std::move(*issued);
    throw Exception(Format(Tr("No outstanding request matching the certificate \"%s\" found in data base."),
                           certificates.front().Subject().CommonName()));
}

int TCertDBBase::ReplaceRequestReferences(const TCertRequest& request, const Certificate& certificate,
                                          const UseFromChooser& chooseUseFrom) {
    const TCertReference pending{.type = TCertRefType::ctCertRequest, .digest = request.fingerPrint};
    const DateTime validFrom = DateTime::FromSystem(certificate.NotBefore());
    std::unique_lock lock(sync_);
    // The loop works on this copy because the chooser runs without the lock and the items may
    // change meanwhile.
    const TCertItemList items = contents_.ownItems;
    lock.unlock();

    int count = 0;
    for (const TCertItem& item : items) {
        for (const TCertReference& old : item.refs) {
            if (!old.RefersToSame(pending))
                continue;
            TCertReference issued = TCertReference::CreateFromCert(certificate, TCertDBStore::csOwn, old.usages);
            issued.SetUseFrom(chooseUseFrom ? chooseUseFrom(item, certificate, validFrom) : validFrom);
            const std::lock_guard changing(sync_);
            // Looked up afresh under the lock: a reference that vanished while the chooser ran is
            // neither replaced nor counted.
            if (TCertReference* current = Modify().ownItems.Force(item.name, item.mandantIdx).FindCertRef(pending)) {
                *current = issued;
                ++count;
            }
        }
    }
    return count;
}

bool TCertDBBase::ExportChainToStore(const Certificate& certificate, CertificateList& storage,
                                     bool includePassedCert) const {
    auto [chain, complete] = validator_.FindIssuers(certificate);
    if (includePassedCert)
        chain.insert(chain.begin(), certificate);
    // Whatever `storage` already holds is left out. If it has the root and the chain is
    // intermediate and root, only the intermediate is appended. The result still speaks of the
    // chain found, not of what was added.
    for (const Certificate& link : chain)
        if (std::ranges::count(storage, link) == 0)
            storage.push_back(link);
    return complete;
}

} // namespace qx5
