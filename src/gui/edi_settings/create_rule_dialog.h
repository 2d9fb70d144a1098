#pragma once

#include "automation/auto_rule.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QStackedWidget;

namespace qx5 {

/// Asks whether a new conversion rule imports outbound data or exports received data, then for its message type.
class TfmCreateConvRuleDlg final : public QDialog {
public:
    explicit TfmCreateConvRuleDlg(QWidget* parent = nullptr);

    TAutoRuleType FAutoRuleType = TAutoRuleType::arEDIImport;
    std::string FMessageType;
    bool FSkipType = false; ///< opens on the message type, for the kind preset

    int exec() override;
    /// Shows the message types for the kind; the list of a type's short and long names, sorted.
    void ShowTypePage();
    QComboBox& Types() const { return *types_; }
    QLabel& Prompt() const { return *prompt_; }
    /// "Create rule": the chosen type, or Cancel without one.
    void CreateRule();

private:
    QStackedWidget* pages_;
    QLabel* prompt_;
    QComboBox* types_;
};

} // namespace qx5
