#pragma once

#include "gui/partner_widgets/partner_select_rules.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace qx5 {

/// Offers the entries of one list for choosing one. The caller fills `List` before showing it.
class TfmSelectFromList final : public QDialog {
public:
    explicit TfmSelectFromList(QWidget* parent = nullptr);

    QListWidget& List() { return *list_; }
    /// The chosen row, or -1.
    int SelectedIndex() const;
    int exec() override;

private:
    QListWidget* list_;
};

/// Moves entries between a sorted list of those available and an ordered list of those chosen.
class TListMover final : public QDialog {
public:
    explicit TListMover(QWidget* parent = nullptr);

    QLabel& Helptext1() { return *help1_; }
    QLabel& Helptext2() { return *help2_; }
    QLabel& SourceText() { return *sourceText_; }
    QLabel& DestText() { return *destText_; }
    QListWidget& ListBoxSource() { return *source_; }
    QListWidget& ListBoxDest() { return *dest_; }

    /// Shows the dialog with `dest` chosen from `source` (see `LoadListMover`); on OK `dest` becomes the chosen list.
    /// Throws before showing for a numbered entry that does not begin with its number.
    int LoadAndDisplay(const ListEntries& source, ListEntries& dest, bool useNumbers);

    /// Fills the lists as `LoadAndDisplay` does, without showing them.
    void Load(const ListEntries& source, const ListEntries& dest, bool useNumbers);
    /// What the right list holds.
    ListEntries Chosen() const;

    void Include();
    void Exclude();
    void IncludeAll();
    void ExcludeAll();

private:
    QLabel* help1_;
    QLabel* help2_;
    QLabel* sourceText_;
    QLabel* destText_;
    QListWidget* source_;
    QListWidget* dest_;
    std::vector<std::any> objects_; ///< carried by the entries, which hold their index
};

} // namespace qx5
