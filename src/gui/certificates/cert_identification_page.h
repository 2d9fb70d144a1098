#pragma once

#include "gui/certificates/cert_wizard_page.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx5 {

/// A partner's certificate that is yet to come, by its subject and its issuer from the stores, with the key usages
/// it is expected to have; the wizard's "Show key usages" button opens and closes those.
class CertIdentificationPage final : public CertWizardPage {
public:
    CertIdentificationPage(CertWizardHost& host, QPushButton& keyUsagesButton);

    PageButtons Enter() override;
    void Next() override;
    void ShowKeyUsages(bool open);
    bool KeyUsagesShown() const { return keyUsagesOpen_; }
    QLineEdit& Subject() { return *subject_; }
    QComboBox& Issuer() { return *issuer_; }

private:
    void Fill();
    void ShowIssuerLines(int index);

    QPushButton& keyUsagesButton_;
    bool filled_ = false;
    bool keyUsagesOpen_ = false;
    std::vector<std::string> issuerSubjects_;
    QLineEdit* subject_;
    QComboBox* issuer_;
    QLabel* issuerLines_;
    QLabel* keyUsageLabel_;
    std::vector<QCheckBox*> keyUsageBoxes_;
};

} // namespace qx5
