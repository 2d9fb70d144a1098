#pragma once

#include "automation/auto_rules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QStackedWidget;

namespace qx5 {

/// Edits an EDI import rule (a folder's files, converted or not, go to the EDI outbox for a partner) or an EDI export
/// rule (a partner's received messages of a type become files). The rule is changed only when every check passed.
class TFm_EditConvRule final : public QDialog {
public:
    explicit TFm_EditConvRule(QWidget* parent = nullptr);

    /// The rule to edit, and the list whose names must stay unique for a new rule; neither is owned.
    TAutoRule* rule = nullptr;
    const TAutoRules* Rules = nullptr;

    /// Shows the rule of the message type `msgID`; OK means it was filled.
    int ShowModal(const std::string& msgID);
    /// Fills the controls from `rule`, as showing does.
    void Load(const std::string& msgID);
    /// The checks of OK; true when `rule` was filled.
    bool Accept();
    void accept() override;

    struct Controls {
        QLineEdit* name;
        QLineEdit* partner;
        QCheckBox* convert;
        QLineEdit* conv;
        QLineEdit* fileName; ///< the local send name, or the export file name
        QLineEdit* search;   ///< import only
        QLineEdit* mask;     ///< import only
        QCheckBox* ebcdic;
        QComboBox* preFilter;
        QComboBox* postFilter; ///< export only
        QCheckBox* override_;  ///< import only
        QCheckBox* send;       ///< import only
        QCheckBox* print;      ///< import only
        QCheckBox* saveAsXML;  ///< export only
    };
    const Controls& Import() const { return import_; }
    const Controls& Export() const { return export_; }
    /// The partner as the picker would set it: the rule name follows while it is empty or the previous partner.
    void TakePartner(const std::string& name);
    /// The conversion as the picker would set it; an import rule takes only one whose target type is known.
    void TakeConversion(const std::string& fileName);

private:
    bool IsImport() const;
    const Controls& Shown() const { return IsImport() ? import_ : export_; }
    QWidget* BuildImport();
    QWidget* BuildExport();
    void FillRule(TAutoRule& target) const;
    void UpdateControls();
    void ChoosePartner();
    void ChooseConversion();

    std::string ActiveMsgID;
    bool LastEBCDICState = false;
    Controls import_{};
    Controls export_{};
    QStackedWidget* pages_;
};

} // namespace qx5
