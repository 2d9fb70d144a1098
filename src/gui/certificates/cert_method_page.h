#pragma once

#include "gui/certificates/cert_wizard_flow.h"
#include "gui/certificates/cert_wizard_page.h"

#include <functional>
#include <map>

class QPushButton;

namespace qx5 {

/// The wizard's first page: a button for each way to bring a certificate, as `OfferedMethods` decides.
class CertMethodPage final : public CertWizardPage {
public:
    CertMethodPage(CertWizardHost& host, std::function<void(TSelectCertMethod)> choose);

    /// Shows the buttons that the wizard's values offer, once it is shown.
    void Prepare();
    PageButtons Enter() override;
    /// Whether a method's button is offered.
    bool Shows(TSelectCertMethod method) const;

private:
    std::map<TSelectCertMethod, QPushButton*> buttons_;
};

} // namespace qx5
