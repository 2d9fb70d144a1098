#pragma once

#include "platform/date_time.h"
#include "platform/path.h"
#include "platform/pki/certificate.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace qx5 {

struct TCertItem;

/// What the import of a request's answer asks of the operator, besides message boxes. Each gives none when cancelled.
struct CertAnswerChoices {
    std::function<std::optional<Path>()> certificateFile;
    /// The moment chosen in the use-from dialog.
    std::function<std::optional<DateTime>()> laterUseFrom;
    /// A backup's password, entered twice.
    std::function<std::optional<std::string>()> password;
    /// Where the backup goes, starting from the suggested name.
    std::function<std::optional<Path>(const std::string& suggestedName)> pfxFile;
};

/// The dialogs of the main window.
CertAnswerChoices WindowCertAnswerChoices(QWidget* parent);

/// Imports the authority's answer to an own certificate request: the certificate joins the request's key and takes
/// the place of the request in every own reference, and a backup with the key is saved.
void ImportCertReqAnswer(const CertAnswerChoices& choices);

/// From when on the new certificate is to be used for `item`: now, later, or, when the operator does not say,
/// `validFrom`.
DateTime CertUseFromCallBack(const TCertItem& item, const Certificate& certificate, DateTime validFrom,
                             const CertAnswerChoices& choices);

/// "answer.cer" suggests "answer.pfx".
std::string PfxFileName(const std::string& name);

/// Saves the certificate with its private key as PKCS #12, under a password that the operator chooses. Nothing
/// happens when the password is not given; a file that is not chosen or not written is an error.
void SaveCertAsPfx(const Certificate& certificate, const std::string& fileName, const CertAnswerChoices& choices);

} // namespace qx5
