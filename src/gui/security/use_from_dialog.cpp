/*
 * Wraps the certificate usages frame in a dialog that asks only for a moment; InitDlg has to run
 * before showing, or the usages group stays visible.
 */
#include "gui/security/use_from_dialog.h"

#include "gui/certificates/cert_usages.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

UseFromDialog::UseFromDialog(QWidget* owner) : QDialog(owner), usages_(new TfrUsages) {
    setWindowTitle(Q(Tr("Choose date and time")));
    auto* buttons = new QDialogButtonBox;
    // The only button accepts, so callers recognise a dismissed dialog by the result of exec().
    QPushButton* save = buttons->addButton(Q(Tr("Save")), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // The frame was created without a parent; the layout hands it to the dialog, which then owns
    // it.
    layout->addWidget(usages_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void UseFromDialog::InitDlg() {
    usages_->UsagesGroup().hide();
    usages_->SetDateTime(Now());
}

DateTime UseFromDialog::GetDateAndTime() const {
    return usages_->GetUseFrom();
}

} // namespace qx5
