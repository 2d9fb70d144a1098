#pragma once

#include "platform/path.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qx5 {

class TfrPartnerSelect;
class WizardCaption;

/// "Export EDI message": whether and how one archived message is converted, for which partner, and the file it goes
/// to. It only collects the choices; the message actions do the export.
class TfmEDIExportMsgWizard final : public QDialog {
public:
    explicit TfmEDIExportMsgWizard(QWidget* owner = nullptr);
    ~TfmEDIExportMsgWizard() override;

    // Set by the caller before showing.
    void SetMsgType(std::string type) { msgType_ = std::move(type); }
    void SetPartnerID(std::string keyCode) { partnerKeyCode_ = std::move(keyCode); }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    void SetMsgDetails(std::string details) { msgDetails_ = std::move(details); }

    /// Read after OK.
    const std::string& PartnerID() const { return partnerKeyCode_; }
    const Path& ConvFile() const { return convFile_; }
    const std::string& MsgType() const { return msgType_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Filter() const { return filter_; }
    bool DefaultXML() const;

    void Next();
    void Back();
    /// Takes a converter of "$MSGS$" as the conversion rule, as the picker does.
    void UseConversion(const Path& file);

    QLabel& MsgDetails() { return *lblMsgDetails_; }
    QCheckBox& ConvertBox() { return *chbConvert_; }
    QLineEdit& FileEdit() { return *edtFileName_; }
    QCheckBox& DefaultXmlBox() { return *chbDefaultXML_; }
    QCheckBox& PostFilterBox() { return *cbxUsePostFilter_; }
    QComboBox& PostFilters() { return *cbxPostFilter_; }
    TfrPartnerSelect& Partners() { return *partners_; }
    QPushButton& NextButton() { return *next_; }
    int Step() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildProcessPage();
    QWidget* BuildPartnerPage();
    QWidget* BuildFilePage();
    void ShowPage(int page);
    void ConvertToggled(bool on);
    void ApplyProcessNextRule();
    void ChooseConversion();
    void ChooseFile();
    void PartnerSelected();

    std::string partnerKeyCode_;
    Path convFile_;
    std::string msgType_;
    std::string msgDetails_;
    bool partnerListInit_ = false;
    std::string fileName_;
    std::string filter_;

    WizardCaption* caption_;
    QStackedWidget* pages_;
    QCheckBox* chbConvert_;
    QLabel* lblConvertCap_;
    QLineEdit* edtConvFile_;
    QToolButton* convButton_;
    QLabel* lblMsgDetails_;
    TfrPartnerSelect* partners_;
    QLineEdit* edtFileName_;
    QCheckBox* cbxUsePostFilter_;
    QComboBox* cbxPostFilter_;
    QCheckBox* chbDefaultXML_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
};

} // namespace qx5
