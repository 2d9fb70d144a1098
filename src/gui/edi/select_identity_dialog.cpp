/*
 * Builds a small modal dialog with a prompt and a list of the VDA sender addresses, and returns
 * the position of the chosen one. SelectIdentity runs it from start to end; the list position
 * doubles as the address index, so the order of the rows must not change.
 */
#include "gui/edi/select_identity_dialog.h"

#include "edi/messages/vda/vda_prefs.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

TfmSelectIdentity::TfmSelectIdentity(const std::string& caption, const std::string& prompt, QWidget* owner)
    : QDialog(owner), text_(new QLabel(Q(prompt))), identities_(new QComboBox) {
    setWindowTitle(Q(caption));
    text_->setObjectName("lblText");
    text_->setWordWrap(true);
    identities_->setObjectName("cbxIdentities");
    // The list index is the identity's index; the first identity is the default one, whatever its ID.
    identities_->addItem(Q(TrEdi("<default>")));
    // Starts at 1 because address 0 is already listed as the default. Three addresses give
    // "<default>" and the IDs of addresses 1 and 2; with none or one, only the default row
    // remains.
    const int count = VDAPrf().GetAdrCount();
    for (int index = 1; index < count; ++index)
        identities_->addItem(Q(VDAPrf().GetAdr(index).id));
    identities_->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The label and the combo box were created without a parent; adding them to the dialog's
    // layout makes the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(identities_);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(494, 127);
}

std::optional<int> TfmSelectIdentity::SelectIdentity(const std::string& caption, const std::string& prompt,
                                                     QWidget* owner) {
    TfmSelectIdentity dialog(caption, prompt, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog is still alive after exec() returns, so the selection can be read from its
    // widget.
    return dialog.identities_->currentIndex();
}

} // namespace qx5
