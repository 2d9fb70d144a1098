#include "gui/widgets/file_dialog_sizer.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace qx5 {

void FileDialogSizer::Install() {
    static FileDialogSizer* const sizer = new FileDialogSizer(qApp);
    qApp->installEventFilter(sizer);
}

bool FileDialogSizer::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QFileDialog*>(watched) : nullptr;
    if (!dialog || dialog->property("qx5Sized").toBool())
        return false;
    dialog->setProperty("qx5Sized", true);
    const QRect desktop = dialog->screen() ? dialog->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog->resize(std::min(900, desktop.width()), std::min(560, desktop.height()));
    for (QTreeView* details : dialog->findChildren<QTreeView*>()) {
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < details->header()->count(); ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    return false;
}

} // namespace qx5
