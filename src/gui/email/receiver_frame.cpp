/*
 * Edits a recipient's name, address and mail server: SetFrom fills the widgets, and
 * UpdateRecipient writes them into a recipient whose id it leaves alone.
 */
#include "gui/email/receiver_frame.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

TfrEditReceiver::TfrEditReceiver(QWidget* parent)
    : QWidget(parent), rbtnInternServer(Q(Tr("Local mail server"))), rbtnExternServer(Q(Tr("Internet mail server"))) {
    edtEmail.setToolTip(Q(Tr("Available placeholders:\r\n%EngRecv% - Receiver email as extracted from ENGDAT "
                             "info\r\n%EngSend% - Sender email as extracted from ENGDAT info")));
    auto* server = new QGroupBox(Q(Tr("Server")));
    auto* buttons = new QVBoxLayout(server);
    // Both buttons get the group box as parent, which makes them exclude each other: checking one
    // unchecks the other.
    buttons->addWidget(&rbtnInternServer);
    buttons->addWidget(&rbtnExternServer);
    // A new recipient is edited without a call to SetFrom, so one button has to be checked from
    // the start.
    rbtnInternServer.setChecked(true);
    auto* form = new QFormLayout(this);
    form->addRow(Q(Tr("Name")), &edtName);
    form->addRow(Q(Tr("Email address")), &edtEmail);
    form->addRow(server);
}

void TfrEditReceiver::SetFrom(const TMailRecipient& recipient) {
    edtName.setText(Q(recipient.name));
    edtEmail.setText(Q(recipient.email));
    (recipient.server == TMailServerType::msExtern ? rbtnExternServer : rbtnInternServer).setChecked(true);
}

void TfrEditReceiver::UpdateRecipient(TMailRecipient& recipient) const {
    recipient.name = edtName.text().toStdString();
    recipient.email = edtEmail.text().toStdString();
    // One button is always checked, so testing the first is enough.
    recipient.server = rbtnInternServer.isChecked() ? TMailServerType::msIntern : TMailServerType::msExtern;
}

} // namespace qx5
