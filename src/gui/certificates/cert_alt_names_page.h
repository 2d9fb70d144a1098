#pragma once

#include "gui/certificates/cert_wizard_page.h"

#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;

namespace qx5 {

/// The alternative names of a new certificate or request (host, address, Odette ID) and a certificate's validity.
class CertAltNamesPage final : public CertWizardPage {
public:
    explicit CertAltNamesPage(CertWizardHost& host);

    PageButtons Enter() override;
    void Next() override;
    /// Writes the page's names into `fields`, and shows those of `fields`.
    void Read(CertFields& fields) const;
    void Show(const CertFields& fields);
    /// Sets the validity of a new certificate to a year from yesterday, once, and marks it mandatory.
    void Prepare();
    DateTime ValidFromDate() const;
    DateTime ValidToDate() const;
    QDateEdit& ValidFrom() { return *validFrom_; }
    QDateEdit& ValidTo() { return *validTo_; }

private:
    bool prepared_ = false;
    QLineEdit* hostName_;
    QLineEdit* ipAddress_;
    QLineEdit* oftpId_;
    QDateEdit* validFrom_;
    QDateEdit* validTo_;
    std::vector<QWidget*> validityWidgets_;
};

} // namespace qx5
