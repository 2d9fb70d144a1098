#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QComboBox;
class QLabel;

namespace qx5 {

/// Asks for which of our own identities (the sender addresses of VDA printouts) a printout is made.
class TfmSelectIdentity final : public QDialog {
public:
    TfmSelectIdentity(const std::string& caption, const std::string& prompt, QWidget* owner = nullptr);

    /// Shows the dialog modally; the chosen identity's index (0 is the default), or none after Cancel.
    static std::optional<int> SelectIdentity(const std::string& caption, const std::string& prompt,
                                             QWidget* owner = nullptr);

    QComboBox& Identities() { return *identities_; }

private:
    QLabel* text_;
    QComboBox* identities_;
};

} // namespace qx5
