#include "gui/transports/ftp_login.h"

#include "common/errors/fault_report.h"
#include "common/errors/network_errors.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/browse_folder_dialog.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/ftp/ftp_client.h"
#include "platform/net/blocking_tcp.h"
#include "security/certdb/cert_db.h"

#include <memory>

namespace qx5 {
namespace {

FtpTls TlsOf(TFTPSSLMode mode) {
    switch (mode) {
    case TFTPSSLMode::sslmExplicit: return FtpTls::Explicit;
    case TFTPSSLMode::sslmImplicit: return FtpTls::Implicit;
    case TFTPSSLMode::sslmExplicitCMDOnly: return FtpTls::ExplicitControlOnly;
    case TFTPSSLMode::sslmNone: break;
    }
    return FtpTls::None;
}

/// A client for the values, made and logged in on the worker thread. The server's address is known only once the
/// host is resolved there, before the handshake that the certificate check judges.
class TrialClient {
public:
    explicit TrialClient(const FtpLoginValues& values)
        : values_(values), options_{.address = {},
                                    .port = values.port,
                                    .host = values.host,
                                    .user = values.user,
                                    .password = values.password,
                                    .passive = values.passive,
                                    .tls = TlsOf(values.tlsMode),
                                    .acceptServer = {},
                                    .timeout = std::chrono::seconds(30)} {
        options_.acceptServer = [this](const CertificateList& chain) { return AcceptServer(chain); };
    }

    /// Runs on the worker thread.
    FtpClient& Login() {
        address_ = ResolveHost(values_.host);
        options_.address = address_;
        client_ = std::make_unique<FtpClient>(options_);
        client_->Login();
        return *client_;
    }
    void Interrupt() {
        if (client_)
            client_->Interrupt();
    }
    FtpClient* Client() { return client_.get(); }
    void Reset() { client_.reset(); }

private:
    bool AcceptServer(const CertificateList& chain) const {
        const CertificateList& partner = values_.serverCertificates;
        if (chain.empty() || std::ranges::find(partner, chain.front()) == partner.end())
            return false;
        const TlsServer peer{.domainName = values_.host, .ipAddress = address_, .noDomain = !values_.domainCheck};
        return CertDB()
            .Trust()
            .ValidateOutgoingTLS(chain.front(), peer, TIssuerType::knownIssuer,
                                 CertificateList(chain.begin() + 1, chain.end()))
            .IsValid();
    }

    const FtpLoginValues& values_;
    FtpOptions options_;
    std::string address_;
    std::unique_ptr<FtpClient> client_;
};

} // namespace

FtpTrial TryFtpLogin(QWidget& parent, const FtpLoginValues& values) {
    using enum FtpTrial::Reached;
    FtpTrial trial;
    TrialClient client(values);
    try {
        trial.cancelled = !RunInBackground(
            &parent, Tr("Connecting to the FTP server..."),
            [&] {
                client.Login();
                trial.reached = login;
                client.Client()->List("/");
                trial.reached = dataConnection;
            },
            [&] { client.Interrupt(); });
    } catch (const EFtpError& error) {
        // A refusal is an answer from the server: the connection stood.
        if (error.Failure() == FtpFailure::Reply && trial.reached == nothing)
            trial.reached = connection;
        trial.detail = error.ReplyCode() != 0 ? FTPErrorToString(error.ReplyCode(), error.what()) : error.what();
    } catch (const std::exception& error) {
        trial.detail = Format("[%s] %s", GradeTag(error), error.what());
    }
    return trial;
}

std::string BrowseFtpFolder(QWidget& parent, const FtpLoginValues& values, const std::string& initial,
                            const std::string& title) {
    TrialClient client(values);
    BrowseFolderDialog dialog(&parent);
    dialog.setWindowTitle(Q(title));
    dialog.initialDir = initial;
    dialog.rootName = values.user.empty() ? Format("%s:%d", values.host, values.port)
                                          : Format("%s@%s:%d", values.user, values.host, values.port);
    dialog.onInit = [&]() -> std::optional<std::string> {
        try {
            RunInBackground(
                &parent, Tr("Connecting to the FTP server..."), [&] { client.Login(); }, [&] { client.Interrupt(); });
            return std::nullopt;
        } catch (const std::exception& error) {
            client.Reset();
            return Format(Tr("FTP connection error: %s"), error.what());
        }
    };
    // Each folder is listed off the main thread too: a slow server keeps the progress box, not a frozen window.
    dialog.onListDir = [&](const std::string& folder) {
        BrowseFolderDialog::Listing listing;
        if (!client.Client())
            return listing;
        try {
            std::vector<FtpEntry> entries;
            if (!RunInBackground(
                    &dialog, Tr("Connecting to the FTP server..."),
                    [&] { entries = client.Client()->List(folder.empty() ? "/" : folder); },
                    [&] { client.Interrupt(); })) {
                listing.message = Tr("Cancelled");
                return listing;
            }
            for (const FtpEntry& entry : entries)
                if (entry.isFolder && entry.name != "." && entry.name != "..")
                    listing.subDirs.push_back(entry.name);
            listing.success = true;
        } catch (const EFtpError& error) {
            listing.message = error.what();
        }
        return listing;
    };
    dialog.onFinalize = [&] { client.Reset(); };
    if (dialog.exec() != QDialog::Accepted)
        return initial;
    return dialog.SelectedDir() == "/" ? std::string() : dialog.SelectedDir();
}

} // namespace qx5
