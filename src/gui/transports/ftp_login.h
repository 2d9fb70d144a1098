#pragma once

#include "ftp/ftp_partner.h"
#include "platform/pki/certificate.h"

#include <QWidget>
#include <string>

namespace qx5 {

/// What the FTP pages of a partner log in with, as they stand, saved or not.
struct FtpLoginValues {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    bool passive = true;
    TFTPSSLMode tlsMode = TFTPSSLMode::sslmNone;
    bool domainCheck = true;
    /// The server is trusted, as the transfer line does, only with one of these that is valid for it. They are the
    /// ones being edited, so that a partner not yet saved can be tried too.
    CertificateList serverCertificates;
};

/// How far a trial got: the connection, the login, a listing over a data connection.
struct FtpTrial {
    enum class Reached { nothing, connection, login, dataConnection };
    Reached reached = Reached::nothing;
    bool cancelled = false;
    std::string detail; ///< why it went no further
};

/// Connects and logs in off the main thread behind a progress display with Cancel, then lists the root folder.
FtpTrial TryFtpLogin(QWidget& parent, const FtpLoginValues& values);

/// Lets the operator pick a folder on the server under `title`, starting at `initial`. Gives the chosen folder (""
/// for the root), or `initial` after Cancel.
std::string BrowseFtpFolder(QWidget& parent, const FtpLoginValues& values, const std::string& initial,
                            const std::string& title);

} // namespace qx5
