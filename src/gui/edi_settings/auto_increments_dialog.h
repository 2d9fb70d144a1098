#pragma once

#include "automation/auto_rule.h"

#include <QDialog>
#include <cstdint>

class QTreeWidget;

namespace qx5 {

/// Edits the counters that a rule's mapping hands out to its auto-increment fields, one per conversion, partner and
/// field. Only the counters that the operator changed are written, so numbers that conversions draw meanwhile are
/// never handed out twice.
class TDlg_SetAutoIncr final : public QDialog {
public:
    explicit TDlg_SetAutoIncr(QWidget* parent = nullptr);

    /// Lists the rule's counters and lets the operator change them. Nothing for rules that convert no EDI data;
    /// a mapping without counters is reported. Errors of reading the mapping are thrown.
    void SetAllIncrements(const TAutoRule& rule);

    /// Reads the counters; false, after saying so, when the mapping has none.
    bool Load(const TAutoRule& rule);
    /// Takes an answer for the row; anything but a whole number is ignored.
    void SetValue(int row, std::string_view answer);
    /// Writes the rows that were changed.
    void Store();

    QTreeWidget& List() const { return *list_; }

private:
    struct Counter {
        std::string path;
        std::int64_t value = 0;
        bool edited = false;
    };

    void DblClickList();

    QTreeWidget* list_;
    std::vector<Counter> counters_;
};

} // namespace qx5
