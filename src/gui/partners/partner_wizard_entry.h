#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace qx5 {

/// Where new partners come from: the new-partner wizard, once the program has one. It makes the partners' records
/// and SSID groups from what the operator chose, and gives the new partners' key codes in the order made; none when
/// the operator cancelled. "Add partner" stays hidden while nothing stands here.
struct PartnerWizardEntry {
    std::function<std::vector<std::string>(QWidget* owner)> execute;
};
PartnerWizardEntry& PartnerWizard();

} // namespace qx5
