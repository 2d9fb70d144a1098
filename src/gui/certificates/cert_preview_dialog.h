#pragma once

#include "common/dialogs/dialog_back.h"
#include "platform/pki/certificate.h"

#include <QDialog>
#include <optional>
#include <string>

class QFontMetrics;
class QPushButton;

namespace qx5 {

class TfrCertificatePreview;

/// The width of the button that accepts a certificate in the preview: its text and a margin, at least 75 pixels.
int AcceptButtonWidth(const QFontMetrics& metrics, const std::string& text);

/// Shows a certificate, and may ask the operator to accept it.
class CertificatePreviewDialog : public QDialog {
public:
    /// `ownCertificate` tells the preview to speak of the private key.
    CertificatePreviewDialog(bool ownCertificate, QWidget* owner = nullptr);

    /// Shows the certificate until it is closed; an issuer's is shown as not one of our own.
    static void Execute(const Certificate& certificate, bool isIssuer, QWidget* owner = nullptr);
    /// `mrYes` when the operator accepts the certificate, `mrCancel` when not; none when it cannot be shown.
    static std::optional<TModalResult> QueryCertificate(const Certificate& certificate, const std::string& acceptText,
                                                        QWidget* owner = nullptr);

    bool Display(const Certificate& certificate);
    /// Offers the accept button with `text`, left of the close button, which becomes "Cancel".
    void OfferAccept(const std::string& text);

    TfrCertificatePreview& Preview() { return *preview_; }
    QPushButton& AcceptButton() { return *accept_; }
    QPushButton& CloseButton() { return *close_; }

private:
    TfrCertificatePreview* preview_;
    QPushButton* accept_;
    QPushButton* close_;
};

} // namespace qx5
