#pragma once

#include "gui/partner_edit/edit_page_registry.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qx5 {

/// A partner's EDI settings: whether received files go to the EDI processing, their character set, which of them
/// are taken and which prefilter they pass.
class TfrPartner_EDI final : public TfrPartnerEditPage {
public:
    explicit TfrPartner_EDI(QWidget* parent = nullptr);

    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;

    QCheckBox& EvaluateIncoming() const { return *chbEvaluateIncoming_; }
    QLineEdit& FileMask() const { return *edtFileMask_; }
    QComboBox& Prefilter() const { return *cbxEDIPrefilter_; }

private:
    void FillFilters(const std::string& selected);
    void UpdateEnabled();

    QCheckBox* chbEvaluateIncoming_;
    QRadioButton* rbtnEDIASCII_;
    QRadioButton* rbtnEDIEBCDIC_;
    QRadioButton* rbtnEDIVDAEBCDIC_;
    QLineEdit* edtFileMask_;
    QComboBox* cbxEDIPrefilter_;
    std::vector<QWidget*> dependants_;
    std::optional<TPartnerEDISettings> loaded_; ///< none for a new partner
};

/// Adds the page to the partner types that exchange EDI files: SFTP, FTP and AS2.
void RegisterPartnerEdiPages(TPartnerEditPages& pages);

} // namespace qx5
