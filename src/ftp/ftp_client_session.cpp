#include "ftp/ftp_client_session.h"

#include "channels/remote_client_line.h"
#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/text_match.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

namespace qx5 {
namespace {

FtpTls TlsOf(TFTPSSLMode mode) {
    switch (mode) {
    case TFTPSSLMode::sslmNone: return FtpTls::None;
    case TFTPSSLMode::sslmExplicit: return FtpTls::Explicit;
    case TFTPSSLMode::sslmImplicit: return FtpTls::Implicit;
    case TFTPSSLMode::sslmExplicitCMDOnly: return FtpTls::ExplicitControlOnly;
    }
    return FtpTls::Explicit;
}

/// Writes what arrives into the hidden file of a reception.
class FileSink final : public Sink {
public:
    explicit FileSink(TFileStreamEx& file) : file_(file) {}
    void Write(BytesView data) override {
        file_.Write(data);
        written_ += static_cast<std::int64_t>(data.size());
    }
    std::int64_t Written() const { return written_; }

private:
    TFileStreamEx& file_;
    std::int64_t written_ = 0;
};

RemoteFolderSettings FoldersOf(const TFTPPartner& partner) {
    return partner.ClientFolders(partner.GetCanReceiveFiles() &&
                                 partner.GetSFTPPartnerMode() == TFTPPartnerMode::pmClient);
}

} // namespace

FtpClientSession::FtpClientSession(RemoteClientLine& line, TFTPPartner& partner, TFileList& files, std::stop_token stop)
    : RemoteClientSession(line, partner, FoldersOf(partner), files, std::move(stop)), partner_(partner) {}

FtpClientSession::~FtpClientSession() {
    line_.SetInterrupt({});
}

bool FtpClientSession::Connect() {
    auto& events = OdetteInterface();
    host_ = partner_.GetServer();
    address_ = ResolveHost(host_);
    if (address_ != host_)
        events.ScreenWriteLn(line_.ConnId(), Tr("Resolved IP:") + " " + address_);
    FtpOptions options{.address = address_,
                       .port = partner_.GetPort(),
                       .host = host_,
                       .user = partner_.GetUserName(),
                       .password = partner_.GetPassword(),
                       .passive = partner_.GetPassiveMode(),
                       .tls = TlsOf(partner_.GetSSLMode()),
                       .acceptServer = [this](const CertificateList& chain) { return AcceptServer(chain); }};
    ftp_ = std::make_unique<FtpClient>(options);
    Wipe(options.user);
    Wipe(options.password);
    line_.SetInterrupt([client = ftp_.get()] { client->Interrupt(); });
    if (stop_.stop_requested())
        throw EFtpError("The transfer was stopped", FtpFailure::Cancelled);
    ftp_->Login();
    return true;
}

/// The server must show one of this partner's TLS certificates, or a valid renewal of one, which then takes its
/// place for this partner alone.
bool FtpClientSession::AcceptServer(const CertificateList& chain) {
    TCertDB* database = FindCertDB();
    if (!database)
        return false;
    const Certificate& server = chain.front();
    const CertificateList presented(chain.begin() + 1, chain.end());
    TIssuerType issuerType = TIssuerType::knownIssuer;
    for (const Certificate& issuer : presented)
        if (CertTrust::AnalyzeCACertificate(issuer) == TIssuerType::knownIssuerNoKey)
            issuerType = TIssuerType::knownIssuerNoKey;
    const TlsServer peer{.domainName = host_, .ipAddress = address_, .noDomain = !partner_.GetDomainValidation()};
    const CertificateList stored =
        database->CopyAllPartnerCerts(partner_.GetKeyCode(), TCertUsage::cuOFTP2_TLS, cert_item::kFtps);
    if (std::ranges::find(stored, server) != stored.end())
        return database->Trust().ValidateOutgoingTLS(server, peer, issuerType, presented).IsValid();
    if (server.IsSelfSigned())
        return false;
    if (database->Trust().ValidateOutgoingTLS(server, peer, issuerType, presented).detail != TValidityDetail::cvOk)
        return false;
    const auto renewed = std::ranges::find_if(stored, [&](const Certificate& old) {
        return old.Subject().CommonName() == server.Subject().CommonName() &&
               old.Issuer().CommonName() == server.Issuer().CommonName();
    });
    if (renewed == stored.end())
        return false;
    // The renewal takes the place of the old certificate in this partner's FTPS entry, and nowhere else.
    std::optional<TCertItem> item = database->GetPartnerCertItem(cert_item::kFtps, partner_.GetKeyCode(), false);
    if (!item)
        return false;
    std::optional<TCertUsageSet> usages;
    std::erase_if(item->refs, [&](const TCertReference& reference) {
        if (!reference.MatchesCertificate(*renewed))
            return false;
        usages = reference.usages;
        return true;
    });
    if (!usages)
        return false;
    item->Merge(TCertItem{.refs = {TCertReference::CreateFromCert(server, TCertDBStore::csPartner, *usages)}});
    database->AddCertificate(server, TCertDBStore::csPartner);
    database->SetPartnerCertItem(cert_item::kFtps, partner_.GetKeyCode(), std::move(*item));
    return true;
}

void FtpClientSession::Begun() {
    if (SysWatch().MLevel() > 0) {
        const std::string version = ftp_->TlsVersion();
        OdetteInterface().ScreenWriteLn(line_.ConnId(), version.empty()
                                                            ? Tr("Connection not encrypted")
                                                            : Format(Tr("Connection encrypted using %s"), version));
    }
}

std::vector<RemoteFile> FtpClientSession::ListFiles(const std::string& folder, const std::string& mask) {
    std::vector<RemoteFile> files;
    try {
        for (FtpEntry& entry : ftp_->List(folder))
            if (!entry.isFolder && MatchesMask(entry.name, mask))
                files.push_back(
                    {.name = std::move(entry.name),
                     .size = entry.size,
                     .modified = entry.modified ? std::optional(DateTime::FromSystem(*entry.modified)) : std::nullopt});
    } catch (const EFtpError& error) {
        OdetteInterface().InternalError(line_.ConnId(), Detail(error), ErrorClass::Error);
    }
    return files;
}

std::int64_t FtpClientSession::Download(const std::string& path, TFileStreamEx& file, const Progress& progress) {
    FileSink sink(file);
    ftp_->Download(path, sink, progress);
    return sink.Written();
}

void FtpClientSession::ReportFailure(const std::exception& error) {
    auto& events = OdetteInterface();
    const auto* ftp = dynamic_cast<const EFtpError*>(&error);
    if (!ftp) {
        events.InternalError(line_.ConnId(), error.what(), ErrorClass::Error);
        return;
    }
    switch (ftp->Failure()) {
    case FtpFailure::Network:
        if (ftp->SocketError() != lastHandledErrorCode_)
            events.ExternalError(line_.ConnId(), TCPIPErrorToString(ftp->SocketError()), TErrorType::etTCPIPError,
                                 ftp->SocketError());
        lastHandledErrorCode_ = ftp->SocketError();
        break;
    case FtpFailure::Tls: events.ExternalError(line_.ConnId(), ftp->what(), TErrorType::etSSLError); break;
    case FtpFailure::Reply:
        // In the server's own words (RFC 959, 4.2).
        events.InternalError(line_.ConnId(), FTPErrorToString(ftp->ReplyCode(), ftp_ ? ftp_->LastReply() : ftp->what()),
                             ErrorClass::Error, InternalErrors::NoError, ftp->ReplyCode());
        break;
    default: events.InternalError(line_.ConnId(), ftp->what(), ErrorClass::Error); break;
    }
}

std::string FtpClientSession::Detail(const std::exception& error) const {
    const std::string reply = ftp_ ? ftp_->LastReply() : "";
    if (!reply.empty())
        return "\"" + reply + "\" (" + error.what() + ")";
    return std::string("\"") + error.what() + "\"";
}

} // namespace qx5
