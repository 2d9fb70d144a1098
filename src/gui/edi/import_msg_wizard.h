#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace qx5 {

class TfrPartnerSelect;
class WizardCaption;

/// "Import EDI message": the box, the partner, the file (with its decoding and prefilter) and an optional conversion
/// for a message file added by hand. It reads the chosen file once to say what it holds, and imports nothing itself.
class TfmEDIImportMsgWizard final : public QDialog {
public:
    explicit TfmEDIImportMsgWizard(QWidget* owner = nullptr);
    ~TfmEDIImportMsgWizard() override;

    const std::string& PartnerID() const { return partnerID_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& MsgClass() const { return msgClass_; }
    const std::string& MsgType() const { return msgType_; }
    const std::string& ConvFile() const { return convFile_; }
    bool IsXML() const { return isXML_; }
    bool EbcDic() const;
    std::string PreFilter() const;

    QRadioButton& InBox() { return *rbtnInBox_; }
    QRadioButton& OutBox() { return *rbtnOutbox_; }
    QLineEdit& FileEdit() { return *edtFileName_; }
    QLabel& FileDetails() { return *lblFileDetails_; }
    QLabel& NoPartnerHint() { return *noPartnerHint_; }
    QCheckBox& EbcdicBox() { return *cbxEbcDicFile_; }
    QCheckBox& ConvertBox() { return *chbConvert_; }
    TfrPartnerSelect& Partners() { return *partners_; }
    QPushButton& NextButton() { return *next_; }
    int Step() const;

    void Next();
    void Back();
    /// Reads the file of the edit through the decoding and filter and says what it holds; false when it cannot be
    /// used.
    bool CheckFile();
    /// Takes a converter of "$MSGS$" as the conversion rule, as its picker does; false for an unknown target type.
    bool UseConversion(const std::string& fileName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildBoxPage();
    QWidget* BuildPartnerPage();
    QWidget* BuildFilePage();
    QWidget* BuildProcessPage();
    void ShowPage(int page);
    void ApplyFinishRule();
    bool ChooseFile();
    void ChooseConversion();

    bool partnerListInit_ = false;
    bool fileSelectInit_ = false;
    std::string partnerID_;
    std::string fileName_;
    std::string msgClass_;
    std::string msgType_;
    std::string convFile_;
    bool isXML_ = false;

    WizardCaption* caption_;
    QStackedWidget* pages_;
    QRadioButton* rbtnInBox_;
    QRadioButton* rbtnOutbox_;
    TfrPartnerSelect* partners_;
    QLineEdit* edtFileName_;
    QLabel* lblFileDetails_;
    QCheckBox* cbxEbcDicFile_;
    QComboBox* cbxPrefilter_;
    QCheckBox* chbConvert_;
    QLabel* lblConvertCap_;
    QLineEdit* edtConvFile_;
    QToolButton* convButton_;
    QLabel* lblHintText_;
    QLabel* noPartnerHint_; ///< why the partner list is empty
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* cancel_;
};

} // namespace qx5
