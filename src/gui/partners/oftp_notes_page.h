#pragma once

#include "gui/partners/oftp_partner_values.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QPlainTextEdit;

namespace qx5 {

/// The Notes page of the OFTP partner form. The partner list can show the first line beside the name; while it
/// does, the General page edits that line too.
class OftpNotesPage final : public QWidget {
public:
    OftpNotesPage();

    void Load(const OftpNotesValues& values);
    OftpNotesValues Values() const;

    /// Whether the list shows the first line, and that line.
    bool ShowsFirstLine() const;
    std::string FirstLine() const;
    /// Puts `first` in place of the first line.
    void SetFirstLine(const std::string& first);
    /// Runs when the operator ticks or clears the box that shows the first line in the list.
    void OnShowFirstLineChanged(std::function<void()> changed) { showFirstLineChanged_ = std::move(changed); }

private:
    std::vector<std::string> Lines() const;

    std::function<void()> showFirstLineChanged_;
    QPlainTextEdit* memoNotes_;
    QCheckBox* chbShowFirstLineInList_;
};

} // namespace qx5
