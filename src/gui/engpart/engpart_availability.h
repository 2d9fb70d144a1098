#pragma once

#include "engdat/engpart/engpart_records.h"

#include <QGroupBox>

class QButtonGroup;
class QCheckBox;
class QTimeEdit;

namespace qx5 {

/// When the own station can be reached over one line kind: three periods a weekday, each from a start to an end in
/// minutes after midnight. The fields of the group's line (number, address) are enabled with its "List availability".
class EngpartAvailability final : public QGroupBox {
public:
    /// `prefix` names the controls ("ISDN", "TCPIP").
    EngpartAvailability(const char* caption, const char* prefix);

    /// Shows the table and the switch; both stay the caller's and are written as the operator edits.
    void Bind(engpart::VerfuegbarArray& table, bool& defined);
    /// A field that is enabled only while availability is listed.
    void AddField(QWidget& field);
    /// Stores the times the operator changed into the chosen slot.
    void StoreTimes();
    void Select(int day, int period);

private:
    void ShowSlot();
    void EnableFields();
    std::int32_t& Start() const;
    std::int32_t& End() const;

    QCheckBox* listed_;
    QButtonGroup* days_;
    QButtonGroup* periods_;
    QTimeEdit* start_;
    QTimeEdit* end_;
    std::vector<QWidget*> fields_;
    engpart::VerfuegbarArray* table_ = nullptr;
    bool* defined_ = nullptr;
    bool startEdited_ = false;
    bool endEdited_ = false;
};

} // namespace qx5
