#pragma once

#include "gui/partners/oftp_partner_values.h"

#include <QWidget>
#include <functional>
#include <string_view>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qx5 {

class OftpFormContext;

/// The EDI page of the OFTP partner form: which received files go to the EDI processing, in which character set,
/// through which filter.
class OftpEdiPage final : public QWidget {
public:
    explicit OftpEdiPage(OftpFormContext& context);

    void Load(const OftpEdiValues& values);
    OftpEdiValues Values() const;

    /// The EDI character set reads ASCII.
    void ChooseAscii();
    /// Runs when the operator turns the processing on or off or chooses a character set.
    void OnCharsetClicked(std::function<void()> clicked) { charsetClicked_ = std::move(clicked); }

    QWidget* Box(std::string_view id) const;

private:
    void ApplyActiveState();

    std::function<void()> charsetClicked_;
    QCheckBox* chbEvaluateIncoming_;
    QLineEdit* edtFileMask_;
    std::vector<QWidget*> ediControls_; ///< what the processing box opens
    QButtonGroup* ediCharset_;
    QComboBox* cbxEDIPrefilter_;
};

} // namespace qx5
