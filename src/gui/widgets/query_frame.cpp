#include "gui/widgets/query_frame.h"

#include "gui/widgets/ok_cancel_buttons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

bool QueryFrame(const std::string& title, int height, QWidget& frame, QWidget* owner, int width) {
    QDialog dialog(owner);
    dialog.setWindowTitle(Q(title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(&frame);
    AddOkCancel(dialog, *layout);
    dialog.resize(width, height);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The frame belongs to the caller, which reads it after the window has gone.
    layout->removeWidget(&frame);
    frame.setParent(nullptr);
    return accepted;
}

} // namespace qx5
