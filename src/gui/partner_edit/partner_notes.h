#pragma once

#include "gui/partner_edit/partner_edit_page.h"

class QCheckBox;
class QPlainTextEdit;

namespace qx5 {

/// The notes of a partner, and whether the partner list shows their first line. A main page that shows that line
/// too (the EPS one) and this page keep it alike through `TFirstLineChanged`.
class TfrPartnerNotes final : public TfrPartnerEditPage {
public:
    explicit TfrPartnerNotes(QWidget* parent = nullptr);

    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    void OnChangeNotification(TfrPartnerEditPage& sender, const TPartnerChange& change) override;
    std::string TreeTitle() const override;

    QPlainTextEdit& Memo() const { return *memo_; }
    QCheckBox& FirstLineBox() const { return *firstLine_; }

private:
    QCheckBox* firstLine_;
    QPlainTextEdit* memo_;
    bool doChangeNotify_ = false; ///< once loaded
};

/// The memo's lines as the record keeps them.
std::vector<std::string> NotesLines(const QString& text);
/// The text with its first line replaced, or added when it is empty.
QString ReplaceFirstLine(const QString& text, const QString& line);

} // namespace qx5
