#pragma once

#include "common/partners/fixed_file_names.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qx5 {

/// Edits one rule that gives outgoing files a fixed virtual file name.
class TfmEditFixName final : public QDialog {
public:
    explicit TfmEditFixName(QWidget* parent = nullptr);

    /// Fills the boxes; the own SFID is chosen by its index number among the own Odette IDs.
    void SetLine(const TFixNameLine& line);
    /// The boxes, trimmed, with the chosen own ID's index number and text.
    TFixNameLine Line() const;

    /// Trims the boxes and closes when the rule can be stored; else says why and stays open.
    void TryAccept();

    QLineEdit& FixNameBox() { return *edtFixName_; }

private:
    QLineEdit* edtBeschreib_;
    QLineEdit* edtMask_;
    QLineEdit* edtFixName_;
    QLineEdit* edtSFID_;
    QComboBox* cbOwnSFID_;
};

} // namespace qx5
