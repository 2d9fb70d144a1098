#pragma once

#include "common/transfer/oftp2_values.h"
#include "gui/options/option_sheets.h"

#include <array>

namespace qx5 {

/// The cipher suites that the own setup documents offer: a primary one and the others accepted. Without a primary,
/// every suite is accepted and none can be unchecked.
struct CipherChoice {
    static constexpr int kSuites = 7;
    int primary = 0; ///< suite number, 0 for none
    std::array<bool, kSuites> accepted{};

    /// Whether the operator may uncheck the suite of this number.
    bool Checkable(int suite) const { return primary != 0 && suite != primary; }
    /// Checks what the primary demands.
    void ApplyPrimary();
};

/// From the stored texts. Throws for a primary suite above 7.
CipherChoice LoadCipherChoice(const std::string& primary, const std::string& suites);
struct StoredCipherChoice {
    std::string primary; ///< "01" .. "07", or empty
    std::string suites;  ///< comma list of codes; empty for all
};
StoredCipherChoice SaveCipherChoice(const CipherChoice& choice);

/// "PDX settings and OFTP2 preferences": what the own setup documents propose, and the password given to partners
/// made from a setup document that brings none.
OptionSheet PDXPreferencesOptionSheet();

} // namespace qx5
