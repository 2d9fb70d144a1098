#pragma once

#include "gui/partner_wizard/partner_wizard_page.h"

#include <vector>

class QPushButton;

namespace qx5 {

/// The kind of partner: import from a setup document, or one of the types by hand.
class PartnerMethodPage final : public NewPartnerPage {
public:
    explicit PartnerMethodPage(PartnerWizardHost& host);

    /// By its caption's position: import, OFTP2, TCP, ISDN, EPS, SFTP, AS2, FTP.
    QPushButton& MethodButton(int index) const { return *buttons_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<QPushButton*> buttons_;
};

} // namespace qx5
