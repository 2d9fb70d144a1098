#pragma once

#include "email/mail_config.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

namespace qx5 {

/// Edits one entry of the address book: its name, its address and the server that it is mailed through.
class TfrEditReceiver final : public QWidget {
public:
    explicit TfrEditReceiver(QWidget* parent = nullptr);

    void SetFrom(const TMailRecipient& recipient);
    /// Name, address and server of the entry as edited; the id stays.
    void UpdateRecipient(TMailRecipient& recipient) const;

private:
    QLineEdit edtName;
    QLineEdit edtEmail;
    QRadioButton rbtnInternServer;
    QRadioButton rbtnExternServer;
};

} // namespace qx5
