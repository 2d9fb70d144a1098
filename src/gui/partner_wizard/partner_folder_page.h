#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

class QLineEdit;

namespace qx5 {

/// The partner's incoming and outgoing folders, proposed below the base folders by its name.
class PartnerFolderPage final : public NewPartnerPage {
public:
    explicit PartnerFolderPage(PartnerWizardHost& host);

    void Enter() override;
    void Take(NewPartnerResult& typed) const override;
    QWidget* Box(PartnerWizardBox box) override;

    QLineEdit& IncomingDir() const { return *incoming_; }
    QLineEdit& OutgoingDir() const { return *outgoing_; }

private:
    QLineEdit* incoming_;
    QLineEdit* outgoing_;
};

} // namespace qx5
