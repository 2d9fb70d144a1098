#pragma once

#include "common/dialogs/dialog_back.h"
#include "platform/date_time.h"
#include "platform/pki/certificate.h"

#include <QDialog>
#include <optional>
#include <string>

class QFontMetrics;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx5 {

class TfrCertificatePreview;
class TfrUsages;

/// Whether a password and its repetition may be confirmed: both filled in.
bool PasswordMayBeConfirmed(const std::string& password, const std::string& confirmation);

/// Asks for the password of a backup of a certificate with its private key, twice.
class PasswordAndConfirmationDialog : public QDialog {
public:
    explicit PasswordAndConfirmationDialog(QWidget* owner = nullptr);

    /// The password entered; none when the dialog was cancelled.
    static std::optional<std::string> Execute(QWidget* owner);

    QLineEdit& Password() { return *password_; }
    QLineEdit& Confirmation() { return *confirmation_; }
    QPushButton& Ok() { return *ok_; }
    /// "OK": equal texts close the dialog, others are refused with a message and it stays open.
    void accept() override;

private:
    void UpdateOk();

    QLabel* hints_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QPushButton* ok_;
};

/// Asks from when on a new certificate is to be used.
class UseFromDialog : public QDialog {
public:
    explicit UseFromDialog(QWidget* owner = nullptr);

    /// Shows only the moment, set to now.
    void InitDlg();
    /// The local date and time chosen.
    DateTime GetDateAndTime() const;

    TfrUsages& Usages() { return *usages_; }

private:
    TfrUsages* usages_;
};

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
