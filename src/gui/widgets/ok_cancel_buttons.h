#pragma once

class QDialog;
class QDialogButtonBox;
class QLayout;

namespace qx5 {

/// OK and Cancel in the program's language, which accept and reject `dialog`, added at the end of `layout`.
QDialogButtonBox& AddOkCancel(QDialog& dialog, QLayout& layout);

} // namespace qx5
