#pragma once

#include "gui/partners/oftp_ok_checks.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLineEdit;
class QWidget;

namespace qx5 {

/// What the pages of the OFTP partner form share: the partner edited, whether the form is still opening, and the
/// checks that run when the operator leaves a box.
class OftpFormContext {
public:
    /// `selectPage` shows a page of the form by its id.
    OftpFormContext(QDialog& form, std::function<void(const std::string& page)> selectPage);

    const OftpEditedPartner& Partner() const { return partner_; }
    void SetPartner(OftpEditedPartner partner) { partner_ = std::move(partner); }

    /// While the form fills its pages and first shows, warnings and questions of the boxes stay silent.
    bool Opening() const { return opening_; }
    void Opened() { opening_ = false; }

    /// The OK and Cancel buttons, which leave a box without its check, so that Cancel always works.
    void SetCloseButtons(std::vector<QWidget*> buttons) { closeButtons_ = std::move(buttons); }
    /// Runs the box's check when the operator leaves it for another box of the form; a fault is shown and the
    /// operator is put back into the box on `page`.
    void CheckOnLeaving(QLineEdit& box, std::string page, std::function<std::optional<std::string>()> check);
    void SelectPage(const std::string& page) const { selectPage_(page); }

private:
    QDialog& form_;
    std::function<void(const std::string&)> selectPage_;
    OftpEditedPartner partner_;
    bool opening_ = true;
    bool confirming_ = false; ///< a box's check is showing its message
    std::vector<QWidget*> closeButtons_;
};

} // namespace qx5
