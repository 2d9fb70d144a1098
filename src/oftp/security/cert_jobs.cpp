/*
 * Builds the jobs that ask a partner for certificates, send own certificates, or roll a
 * replacement out to the partners concerned. The three creators share one path: a certificate is
 * written as DER into the own certificate folder, a file line for it goes into a `TFileList`, and
 * `TOdetJob::CreateCertJob` takes the list. A replacement adds a step for the whole run: once the
 * jobs exist, it marks the old certificates and records the ids of its file lines.
 */
#include "oftp/security/cert_jobs.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "jobs/files/file_line_cert.h"
#include "jobs/list/replace_jobs.h"
#include "oftp/security/cert_exchange.h"
#include "partners/mandant_manager.h"
#include "partners/oftp_partner_read.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_paths.h"
#include "security/validation/cert_texts.h"

namespace qx5 {
namespace {

using enum TCertUsage;

// Order of preference for a request: the first usage with a valid own certificate supplies the one
// that is sent.
constexpr TCertUsage kExchangedUsages[] = {cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning,
                                           cuOFTP2_Authentication};

std::string OdetteIdOf(int mandantIdx) {
    return ToUtf8(Trim(MandantManager().GetMandant(mandantIdx).sxID));
}

std::unique_ptr<TOFTPPartnerRead> OpenPartner(const std::string& keyCode) {
    auto partner = std::make_unique<TOFTPPartnerRead>();
    if (!partner->SetPartner(keyCode))
        throw Exception(Format(Tr("The partner \"%s\" does not exist."), keyCode));
    return partner;
}

std::unique_ptr<TFileList> CertFileList(const TOFTPPartnerRead& partner) {
    auto files = std::make_unique<TFileList>();
    files->destPath = DirMan().Decode(partner.GetDirOutgoing());
    return files;
}

Path SaveOwnCert(const Certificate& certificate, const std::string& name) {
    const Path file = OwnCertPath() / name;
    WriteFileDurably(file, certificate.ToDer());
    return file;
}

// The reference is taken before the move and stays good because the list takes over the pointer,
// not a copy. Callers use it to set the description and own ID while they still hold the list.
TFileLineCert& AddCertLine(TFileList& files, const Path& file, TFileLineCertCmd command) {
    auto line = std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, file.filename(), command);
    TFileLineCert& added = *line;
    files.AddFile(std::move(line));
    return added;
}

Certificate CertOf(const TCertReference& reference) {
    auto certificate = CertDB().GetCert(reference);
    if (!certificate)
        throw Exception(
            Format(Tr("The certificate \"%s\" is no longer in the certificate store."), reference.GetCommonName()));
    return *certificate;
}

/// "subject-serial-partner.cer". The common name comes from outside and may hold "/" or "*".
std::string ReplacementFileName(const Certificate& certificate, const std::string& keyCode) {
    // The key code gives each partner a file of its own. Subject "A/B", serial bytes 01 23 and key
    // code "P7" become "A_B-0123-P7.cer" before `SafeFileName` sees the name.
    const std::string name = Format("%s-%s-%s.cer", certificate.Subject().CommonName(),
                                    ReplaceAll(HexDump(certificate.SerialNumber()), " ", ""), keyCode);
    return SafeFileName(ReplaceAll(ReplaceAll(name, "/", "_"), "\\", "_"));
}

} // namespace

std::vector<OwnCertGroup> OwnCertificatesValidAt(DateTime moment) {
    std::vector<OwnCertGroup> groups;
    for (const TMandant& own : MandantManager().GetItems()) {
        OwnCertGroup group{.mandantIdx = own.manIdx, .odetteId = ToUtf8(Trim(own.sxID)), .certificates = {}};
        // Both ends of the validity are exclusive: a certificate that starts or ends exactly at
        // `moment` is left out. References of types other than `ctCertificate` are passed over.
        if (const auto item = CertDB().GetOwnCertItem(cert_item::kOftp2, own.manIdx))
            for (const TCertReference& reference : item->refs)
                if (reference.type == TCertRefType::ctCertificate && reference.validFrom < moment &&
                    moment < reference.validTo)
                    group.certificates.push_back(reference);
        if (!group.certificates.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

JobPtr CreateCertRequestJob(const std::string& keyCode) {
    const auto partner = OpenPartner(keyCode);
    const int ownIdx = partner->GetSpecialFuncs().ownSSIDIdx;
    std::optional<Certificate> own;
    for (const TCertUsage usage : kExchangedUsages)
        if (!own)
            own = CertDB().GetOwnCert(ownIdx, usage, cert_item::kOftp2, Now());
    if (!own)
        throw Exception(
            Tr("To request certificates from a partner, at least one own OFTP2 certificate must be present."));
    auto files = CertFileList(*partner);
    AddCertLine(*files, SaveOwnCert(*own, FilenameFromCert(*own)), TFileLineCertCmd::certRequest);
    return TOdetJob::CreateCertJob(keyCode, std::move(files));
}

JobPtr CreateCertSendJob(const std::string& keyCode, TFileLineCertCmd command, const std::vector<OwnCertChoice>& chosen,
                         const std::optional<Certificate>& replaced) {
    const auto partner = OpenPartner(keyCode);
    // One description serves all the chosen files; without `replaced` it is empty.
    const std::string note = replaced ? TAutomaticCertExchange::CertificatePropertiesToString(*replaced) : "";
    auto files = CertFileList(*partner);
    for (const OwnCertChoice& choice : chosen) {
        const Certificate certificate = CertOf(choice.reference);
        TFileLineCert& line = AddCertLine(*files, SaveOwnCert(certificate, FilenameFromCert(certificate)), command);
        line.SetStr(TExtFileVar::efv_Description, note);
        line.SetOwnSFID(OdetteIdOf(choice.mandantIdx));
    }
    // An empty choice gives a null job, so callers have to test the result.
    if (files->Count() == 0)
        return nullptr;
    return TOdetJob::CreateCertJob(keyCode, std::move(files));
}

ReplacementJobs CreateReplacementJobs(const OwnCertChoice& replacement, const std::optional<TCertReference>& replaced) {
    // Both certificates are looked up before the first file is written, so a missing one throws
    // with nothing to clean up.
    const Certificate certificate = CertOf(replacement.reference);
    const std::string note =
        replaced ? TAutomaticCertExchange::CertificatePropertiesToString(CertOf(*replaced)) : std::string();
    const std::string ownId = OdetteIdOf(replacement.mandantIdx);
    ReplacementJobs made;
    std::vector<Path> written;
    std::vector<std::string> ids;
    try {
        const auto partners = Partners().GetPartners(
            {.types = {TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2},
             .features = {TPartnerFeature::pfAutoCert}});
        TOFTPPartnerRead partner;
        for (const TPartnerInfo& info : partners) {
            // A partner that can't be opened is passed over and doesn't appear in `skipped`.
            if (!partner.SetPartner(info.keyCode))
                continue;
            const TSpecialFuncs& funcs = partner.GetSpecialFuncs();
            // A match of either index is enough: a partner with `ownSSIDIdx` 2 and `ownSFIDIdx` 5
            // takes part in a replacement for 2 and in one for 5.
            if (funcs.ownSSIDIdx != replacement.mandantIdx && funcs.ownSFIDIdx != replacement.mandantIdx)
                continue;
            // Neither would ever fetch its file nor acknowledge it, and the revoke would wait for them for good.
            if (!partner.GetEnabled() || partner.GetPassiveConn()) {
                made.skipped.push_back(partner.GetName());
                continue;
            }
            const Path file = SaveOwnCert(certificate, ReplacementFileName(certificate, info.keyCode));
            // Noted as soon as the file exists, so that a failure in a later step removes this one
            // too.
            written.push_back(file);
            auto files = CertFileList(partner);
            TFileLineCert& line = AddCertLine(*files, file, TFileLineCertCmd::certReplace);
            ids.push_back(std::to_string(line.GID()));
            line.SetStr(TExtFileVar::efv_Description, note);
            line.SetOwnSFID(ownId);
            made.jobs.push_back(TOdetJob::CreateCertJob(info.keyCode, std::move(files)));
        }
        // With no job, nothing is marked or recorded, but the names in `skipped` still reach the
        // caller.
        if (made.jobs.empty())
            return made;
        // Waits until the loop is through: a job that cannot be made throws before any certificate
        // is marked.
        CertDB().PrepareCertificateRevoke(replacement.reference, replaced, replacement.mandantIdx);
        // Records the ids of the file lines, not of the jobs, as one comma-separated text.
        Settings().Set(kReplaceJobs, ToCommaText(ids));
    } catch (...) {
        // Removes the files of partners already handled as well, then passes the original
        // exception on.
        for (const Path& file : written)
            DeleteFile(file);
        throw;
    }
    return made;
}

} // namespace qx5
