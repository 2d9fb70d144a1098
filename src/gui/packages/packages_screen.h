#pragma once

class QWidget;

namespace qx5 {

/// The packages of the store in a tree by group path, with their state; refresh, (re)install, delete, edit,
/// new, import and export. A read-only screen edits nothing.
void ShowPackageManager(QWidget* parent, bool readOnly);

} // namespace qx5
