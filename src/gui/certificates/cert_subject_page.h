#pragma once

#include "gui/certificates/cert_wizard_page.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qx5 {

/// The subject of a new certificate or request: its name fields, the mandatory ones marked.
class CertSubjectPage final : public CertWizardPage {
public:
    explicit CertSubjectPage(CertWizardHost& host);

    PageButtons Enter() override;
    void Next() override;
    /// Writes the page's fields into `fields`, and shows those of `fields`.
    void Read(CertFields& fields) const;
    void Show(const CertFields& fields);

private:
    bool marked_ = false;
    QLineEdit* commonName_;
    QLineEdit* stateProvince_;
    QLineEdit* locality_;
    QLineEdit* organization_;
    QLineEdit* email_;
    QComboBox* country_;
    QLineEdit* orgUnit_;
    std::vector<QLabel*> mandatoryLabels_;
};

} // namespace qx5
