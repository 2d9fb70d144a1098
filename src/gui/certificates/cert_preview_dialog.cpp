/*
 * Wraps the certificate preview in a modal dialog, either to look at a certificate or to ask for
 * its acceptance. The accept button stays hidden until `OfferAccept`, so plain viewing offers
 * nothing but closing. The static methods build the dialog on the stack and return once it is
 * closed.
 */
#include "gui/certificates/cert_preview_dialog.h"

#include "gui/certificates/cert_preview.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {

// A text 40 pixels wide gives 60 and is raised to 75; one of 90 pixels gives 110.
int AcceptButtonWidth(const QFontMetrics& metrics, const std::string& text) {
    return std::max(75, metrics.horizontalAdvance(Q(text)) + 20);
}

CertificatePreviewDialog::CertificatePreviewDialog(bool ownCertificate, QWidget* owner)
    : QDialog(owner), preview_(new TfrCertificatePreview), accept_(new QPushButton), close_(new QPushButton) {
    setWindowTitle(Q(Tr("Certificate preview")));
    preview_->SetIsOwnCert(ownCertificate);
    close_->setText(Q(Tr("Close")));
    accept_->hide();
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept_);
    buttons->addSpacing(6);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_, 1);
    layout->addLayout(buttons);
    resize(640, 560);
}

bool CertificatePreviewDialog::Display(const Certificate& certificate) {
    return preview_->DisplayCert(certificate);
}

void CertificatePreviewDialog::OfferAccept(const std::string& text) {
    accept_->setText(Q(text));
    // Measured with the button's own font, since the width is fixed and a longer text would be cut
    // off.
    accept_->setFixedWidth(AcceptButtonWidth(accept_->fontMetrics(), text));
    accept_->show();
    accept_->setDefault(true);
    close_->setText(Q(Tr("Cancel")));
}

void CertificatePreviewDialog::Execute(const Certificate& certificate, bool isIssuer, QWidget* owner) {
    // Certificates that are not an issuer's are taken as our own here, so the status line speaks
    // of their private key.
    CertificatePreviewDialog dialog(!isIssuer, owner);
    dialog.Display(certificate);
    dialog.exec();
}

std::optional<TModalResult> CertificatePreviewDialog::QueryCertificate(const Certificate& certificate,
                                                                       const std::string& acceptText, QWidget* owner) {
    CertificatePreviewDialog dialog(false, owner);
    if (!dialog.Display(certificate))
        return std::nullopt;
    dialog.OfferAccept(acceptText);
    // Escape and the window's close button end in `reject` as well, and so count as `mrCancel`.
    return dialog.exec() == QDialog::Accepted ? TModalResult::mrYes : TModalResult::mrCancel;
}

} // namespace qx5
