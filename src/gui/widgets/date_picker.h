#pragma once

class QDateEdit;

namespace qx5 {

/// Makes a date box show dates in the operator's language format, as every other date of the window does, not in
/// the desktop's, and open a calendar.
void SetUpDatePicker(QDateEdit& picker);

} // namespace qx5
