#pragma once

#include "platform/path.h"
#include "platform/pki/certificate.h"
#include "security/tsl/tsl_paths.h"

namespace qx5 {

inline constexpr std::string_view kCertFolder = "$CERT$";
inline constexpr std::string_view kCertDBFile = "$DBASE$\\certdb.xml";
inline constexpr std::string_view kOwnCertificatesFile = "$CERT$\\OwnCertificates.pem";
inline constexpr std::string_view kPartnerCertificatesFile = "$CERT$\\PartnerCertificates.p7b";
inline constexpr std::string_view kUserStoreFile = "$CERT$\\CACertificates.p7b";
inline constexpr std::string_view kDefaultStoreFile = "$DATA$\\standard.p7b";
inline constexpr std::string_view kOwnCertFolder = "$CERT$\\own";
inline constexpr std::string_view kPartnerCertFolder = "$CERT$\\partner";

/// The folders of the certificate files that are exchanged with partners. They are made when missing.
Path OwnCertPath();
Path PartnerCertPath();

/// The native path of a certificate store's file. Older versions misspelt the names of three files
/// (`misspelt`), which are renamed when the right one is missing.
Path LocateRenaming(std::string_view file, std::string_view misspelt);

/// "subject-issuer-serial.cer", as a safe bare name.
std::string FilenameFromCert(const Certificate& certificate);

} // namespace qx5
