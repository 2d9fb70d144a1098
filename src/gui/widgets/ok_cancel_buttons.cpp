/*
 * Puts a translated OK and Cancel pair at the end of a dialog's layout and wires it to the
 * dialog's result.
 */
#include "gui/widgets/ok_cancel_buttons.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>

namespace qx5 {

QDialogButtonBox& AddOkCancel(QDialog& dialog, QLayout& layout) {
    // The dialog is the parent and deletes the box, so the returned reference must not outlive the
    // dialog.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
    return *buttons;
}

} // namespace qx5
