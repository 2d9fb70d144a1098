#pragma once

#include "gui/widgets/qt_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QString>

#include <string>

namespace qx5 {

/// A folder edit with a button that opens the folder chooser, titled `title`; the button is enabled while the edit is.
QHBoxLayout* FolderRow(QWidget& owner, QLineEdit& edit, const std::string& title, const std::function<void()>& changed);

} // namespace qx5
