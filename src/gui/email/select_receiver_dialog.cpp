/*
 * Shows mail recipients as a checkable list and turns the checked rows into a list of ids. The
 * constructor builds one row per recipient and stores the id behind the first column,
 * PresetSelected sets the checks from given ids, and Collect reads them back when OK is pressed.
 * Cancel skips Collect, so the id list then still holds the last preset.
 */
#include "gui/email/select_receiver_dialog.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {
namespace {

constexpr int kIdRole = Qt::UserRole;

QString ServerName(TMailServerType server) {
    return Q(server == TMailServerType::msExtern ? Tr("internet") : Tr("local"));
}

} // namespace

TDlgSelectRecevier::TDlgSelectRecevier(const TMailSaver& saver, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(Tr("Select recipient(s)")));
    auto* heading = new QLabel(Q(Tr("Select recipient(s)")));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* description = new QLabel(Q(Tr("Select one or more recicients to whom the email will be sent.")));
    description->setWordWrap(true);

    elvMailReceivers.setRootIsDecorated(false);
    elvMailReceivers.setHeaderLabels({Q(Tr("Name")), Q(Tr("Email address")), Q(Tr("Server"))});
    std::vector<TMailRecipient> recipients = saver.Receivers();
    // The comparison ignores case, so "anna" comes before "Bert"; names that compare equal may
    // come in either order.
    std::ranges::sort(recipients, [](const TMailRecipient& a, const TMailRecipient& b) {
        return Q(a.name).compare(Q(b.name), Qt::CaseInsensitive) < 0;
    });
    for (const TMailRecipient& recipient : recipients) {
        auto* row = new QTreeWidgetItem(&elvMailReceivers,
                                        {Q(recipient.name), Q(recipient.email), ServerName(recipient.server)});
        // Later lookups go by this id, so neither the sorting nor two recipients of the same name
        // can mix up rows.
        row->setData(0, kIdRole, recipient.id);
        row->setCheckState(0, Qt::Unchecked);
    }
    elvMailReceivers.header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Collect runs before accept, so the ids are ready as soon as the dialog reports its
        // result.
        Collect();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(description);
    layout->addWidget(&elvMailReceivers);
    layout->addWidget(buttons);
    resize(460, 360);
}

void TDlgSelectRecevier::PresetSelected(const std::vector<std::int32_t>& ids) {
    FReceiverIDs = ids;
    for (int i = 0; i < elvMailReceivers.topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = elvMailReceivers.topLevelItem(i);
        // Ids without a row check nothing and are dropped on OK: with rows 3 and 7, a preset of
        // {7, 9} checks row 7 and OK yields {7}.
        const bool chosen = std::ranges::find(ids, row->data(0, kIdRole).toInt()) != ids.end();
        row->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
    }
}

void TDlgSelectRecevier::Collect() {
    FReceiverIDs.clear();
    for (int i = 0; i < elvMailReceivers.topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = elvMailReceivers.topLevelItem(i); row->checkState(0) == Qt::Checked)
            FReceiverIDs.push_back(row->data(0, kIdRole).toInt());
}

} // namespace qx5
