#pragma once

#include "gui/certificates/cert_wizard_page.h"

class QPlainTextEdit;

namespace qx5 {

/// A certificate as text: what the clipboard held when the method was chosen, to be edited or pasted over.
class CertTextPage final : public CertWizardPage {
public:
    explicit CertTextPage(CertWizardHost& host);

    PageButtons Enter() override;
    void Next() override;
    QPlainTextEdit& Text() { return *text_; }

private:
    QPlainTextEdit* text_;
};

} // namespace qx5
