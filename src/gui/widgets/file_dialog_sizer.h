#pragma once

#include <QObject>

namespace qx5 {

/// Gives every file dialog of the program, when it first opens, room enough that its columns show names, sizes and
/// dates whole, and shows those sizes and dates as the rest of the window does. Installed once on the application.
class FileDialogSizer final : public QObject {
public:
    using QObject::QObject;

    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qx5
