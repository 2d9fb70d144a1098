/*
 * Watches the whole application for file dialogs being shown and prepares each one at its first
 * Show event. The dialog gets a size, column widths and, unless it has a proxy model already, a
 * WindowFormats proxy. That proxy replaces only the displayed text of sizes and dates; everything
 * else comes from the file system model unchanged.
 */
#include "gui/widgets/file_dialog_sizer.h"

#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "gui/widgets/qt_dates.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QScreen>
#include <QTreeView>

namespace qx5 {
namespace {

/// The file system model words sizes and dates after the system's locale; the rest of the window follows the
/// language setting, and so do the file dialogs through this.
class WindowFormats final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // QFileSystemModel's columns are 0 name, 1 size, 2 type and 3 date of change.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        // Folders skip this and keep the text that the model gives them.
        if (index.column() == kSizeColumn && !files->isDir(source))
            return QString::fromStdString(FileSizeToString(files->size(source)));
        if (index.column() == kDateColumn) {
            const QDateTime modified = files->lastModified(source);
            if (modified.isValid())
                return QString::fromStdString(DateTimeToStr(FromQt(modified.date(), modified.time())));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void FileDialogSizer::Install() {
    // Created once and owned by the application. Installing the same filter object again does not
    // make it run twice.
    static FileDialogSizer* const sizer = new FileDialogSizer(qApp);
    qApp->installEventFilter(sizer);
}

bool FileDialogSizer::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QFileDialog*>(watched) : nullptr;
    // The property marks a dialog as done, so a size that the operator gave it survives when it is
    // shown again.
    if (!dialog || dialog->property("qx5Sized").toBool())
        return false;
    dialog->setProperty("qx5Sized", true);
    if (!dialog->proxyModel())
        dialog->setProxyModel(new WindowFormats(dialog));
    const QRect desktop = dialog->screen() ? dialog->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Never larger than the usable screen: with 800 by 600 available the dialog becomes 800 by
    // 560.
    dialog->resize(std::min(900, desktop.width()), std::min(560, desktop.height()));
    for (QTreeView* details : dialog->findChildren<QTreeView*>()) {
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < details->header()->count(); ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // False lets the Show event go on to the dialog itself.
    return false;
}

} // namespace qx5
