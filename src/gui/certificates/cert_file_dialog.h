#pragma once

#include "platform/path.h"

#include <optional>
#include <string>

class QWidget;

namespace qx5 {

/// Where the operator saves a certificate's public part, and in which form.
struct CertFileChoice {
    Path file;
    bool pem = false; ///< text; else binary (DER)
};

/// Asks for the file to save a certificate in, as a CER file (binary) or a PEM file (text), starting in `folder`; a
/// name without an extension gets that of the chosen form. None when the operator cancels.
std::optional<CertFileChoice> AskCertificateFile(QWidget* parent, const std::string& caption, const Path& folder);

} // namespace qx5
