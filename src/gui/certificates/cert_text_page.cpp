/*
 * Turns pasted or edited text into a certificate for the preview; Next is enabled only while there
 * is text to parse.
 */
#include "gui/certificates/cert_text_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/certificates/cert_wizard_rules.h"
#include "platform/format.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qx5 {

CertTextPage::CertTextPage(CertWizardHost& host) : CertWizardPage(host), text_(new QPlainTextEdit) {
    text_->setFont(QFont("monospace"));
    // The wizard fills in the clipboard's text while the method page is still showing; without the
    // page check that would switch the other page's Next button.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        if (Host().Page() == WizardPage::tshCreateFromText)
            Host().EnableNext(!text_->toPlainText().isEmpty());
    });
    (new QVBoxLayout(this))->addWidget(text_);
}

PageButtons CertTextPage::Enter() {
    return {!text_->toPlainText().isEmpty(), true};
}

void CertTextPage::Next() {
    // Cleared first, so that text that fails to parse leaves no earlier certificate behind.
    Values().cert.reset();
    try {
        Values().cert = CertificateFromText(text_->toPlainText().toStdString());
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error loading certificate from PEM:") + Format(": %s", error.what()));
        // Stays disabled until the text is edited.
        Host().EnableNext(false);
        return;
    }
    Host().GoTo(WizardPage::tshCertPreview);
}

} // namespace qx5
