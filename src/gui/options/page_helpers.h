#pragma once

#include <QHBoxLayout>
#include <QLineEdit>
#include <QString>
#include <string>

namespace qx5 {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

/// A folder edit with a button that opens the folder chooser, titled `title`.
QHBoxLayout* FolderRow(QWidget& owner, QLineEdit& edit, const std::string& title, const std::function<void()>& changed);

} // namespace qx5
