#pragma once

#include "platform/pki/certificate.h"
#include "platform/pki/certificate_details.h"

#include <string>
#include <vector>

namespace qx5 {

/// One row of the certificate preview's property list; a detail becomes its child row.
struct PropertyRow {
    std::string name;
    std::string value;
    std::string detail;
    std::vector<std::string> links; ///< addresses that the row's menu offers to open
};

/// Every field and extension of `certificate`, in the order in which the preview shows them.
std::vector<PropertyRow> CertificateRows(const Certificate& certificate);

/// "Issued to:" and "Issued by:": the common name, else the organisation.
std::string IssuedName(const DistinguishedName& name);

/// Two parts joined by `separator`; an empty part adds nothing, and a double line break becomes one.
std::string AddSt(const std::string& first, const std::string& second, const std::string& separator);

/// "Name = value" lines of a name's attributes, the common name first.
std::string AttributeLines(const DistinguishedName& name);

/// "<prefix><kind>=<values>" lines, one per kind, sorted.
std::string GeneralNamesText(const GeneralNames& names, const std::string& prefix = {});

/// "RSA digital signature with SHA256 digest"; empty for an algorithm that has no text.
std::string SignatureAlgorithmText(const SignatureAlgorithm& algorithm);

/// Whether a link from a certificate may be handed to the desktop: only web and directory addresses.
bool IsOpenableLink(const std::string& link);

/// The menu caption for a link: cut to 57 characters and "..." from 60 characters on.
std::string LinkCaption(const std::string& link);

} // namespace qx5
