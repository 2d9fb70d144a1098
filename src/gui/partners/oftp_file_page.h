#pragma once

#include "gui/partners/oftp_file_rules.h"
#include "gui/partners/oftp_partner_values.h"

#include <QWidget>
#include <functional>
#include <map>
#include <string_view>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qx5 {

class OftpFormContext;

/// The File settings page of the OFTP partner form: the file type sent, the names of received files and their
/// counters, and the conversions. It draws what `OftpFileRules` decides.
class OftpFilePage final : public QWidget {
public:
    explicit OftpFilePage(OftpFormContext& context);

    void Load(const OftpFileValues& values);
    OftpFileValues Values() const;

    /// Opens or closes the page's groups as the extended settings box says.
    void ApplyExtendedState();
    /// Draws the format boxes for the chosen format.
    void FormatClicked();
    /// Whether received files are converted from EBCDIC or get line feeds, as the boxes show it.
    bool ConvertsReceivedFiles() const;
    /// No conversion and no line feeds for received files: the EDI character set asks so.
    void DropConversion();
    /// Runs when the operator changes the conversion or line-feed box of received files.
    void OnConversionClicked(std::function<void()> clicked) { conversionClicked_ = std::move(clicked); }

    /// Asks for the next number of the partner's counter, or of the global one, and stores it.
    void EditCounter(bool global);

    QWidget* Box(std::string_view id) const;
    QCheckBox& ExtendedFileSettingsBox() { return *chbFileOptionsState_; }
    QCheckBox& SetCRLFBox() { return *chbSetCRLF_; }
    QRadioButton& FormatButton(TOdetFileFormat format) { return *formats_.at(format); }
    QPushButton& FileCounterButton() { return *btnFileCounter_; }

private:
    QGroupBox* BuildFormats();
    QGroupBox* BuildNames();
    QGroupBox* BuildMiscellaneous();
    void TimeStampClicked();
    TOdetFileFormat ChosenFormat() const;

    OftpFormContext& context_;
    OftpFileRules rules_;
    std::function<void()> conversionClicked_;
    QCheckBox* chbFileOptionsState_;
    std::vector<QGroupBox*> groups_;
    std::map<TOdetFileFormat, QRadioButton*> formats_;
    QSpinBox* spedtFixSize_;
    QSpinBox* spedtVarSize_;
    QLabel* fixSizeCaption_;
    QLabel* varSizeCaption_;
    QLineEdit* edtFixedNameReceive_;
    QCheckBox* chbUseFullWinCharset_;
    QPushButton* btnFileCounter_;
    QPushButton* btnGlobalCounter_;
    QCheckBox* chbE2AReceive_;
    QCheckBox* chbA2ESend_;
    QCheckBox* chbSetCRLF_;
    QCheckBox* chbRemoveLF_;
    QCheckBox* chbTimeStamp_;
    QCheckBox* chbTimeStampGroup_;
    QCheckBox* chbTimeStampFile_;
};

} // namespace qx5
