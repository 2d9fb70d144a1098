#pragma once

#include "automation/auto_rule.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qx5 {

/// Edits a rule that takes the files of a folder as EDI data received from a partner.
class TfmEditAutoImport final : public QDialog {
public:
    explicit TfmEditAutoImport(QWidget* parent = nullptr);

    /// Shows the rule's settings; an empty rule shows an empty form.
    void Load(const TAutoRule& rule);
    /// Writes the form into the rule: folder and mask, partner, character set, prefilter and processing.
    void Store(TAutoRule& rule) const;
    /// The checks of OK: false, after saying why, when the input cannot make a rule.
    bool ValidateInput();
    void accept() override;

    QLineEdit& FilePattern() const { return *edtFilePattern_; }
    QLineEdit& Partner() const { return *edtPartner_; }
    QCheckBox& Ebcdic() const { return *cbxEbcdic_; }
    QCheckBox& Filter() const { return *cbxFilter_; }
    QComboBox& Prefilter() const { return *cbxPrefilter_; }
    QCheckBox& Deactivate() const { return *chbDeactivate_; }
    QCheckBox& Print() const { return *chbPrint_; }
    QCheckBox& Send() const { return *chbSend_; }

private:
    void UpdateControls();
    void ChoosePartner();

    QCheckBox* cbxEbcdic_;
    QCheckBox* cbxFilter_;
    QLabel* lblPrefilter_;
    QComboBox* cbxPrefilter_;
    QLineEdit* edtFilePattern_;
    QLineEdit* edtPartner_;
    QCheckBox* chbDeactivate_;
    QCheckBox* chbPrint_;
    QCheckBox* chbSend_;
};

} // namespace qx5
