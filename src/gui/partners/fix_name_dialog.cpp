#include "gui/partners/fix_name_dialog.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/partners/oftp_partner_values.h"
#include "gui/widgets/qt_text.h"
#include "partners/mandant_manager.h"
#include "platform/format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

QString Q(const AnsiString& text) {
    return QString::fromStdString(ToUtf8(text));
}

AnsiString A(const QLineEdit& box) {
    return ToAnsi(box.text().toStdString());
}

} // namespace

TfmEditFixName::TfmEditFixName(QWidget* parent)
    : QDialog(parent), edtBeschreib_(new QLineEdit), edtMask_(new QLineEdit), edtFixName_(new QLineEdit),
      edtSFID_(new QLineEdit), cbOwnSFID_(new QComboBox) {
    setWindowTitle(Q(Tr("Edit fix file name rule")));
    edtFixName_->setToolTip(Q(Tr("Available placeholders:\r\n# - File counter\r\n$ - Global file counter\r\n* - "
                                 "Local file name\r\n%DATE:<format>% - Current time and date using the specified "
                                 "format")));
    for (const OwnIDEntry& id : OwnIDEntries())
        cbOwnSFID_->addItem(QString::fromStdString(id.text), id.index);
    cbOwnSFID_->setCurrentIndex(0);
    auto* form = new QFormLayout;
    form->addRow(Q(Tr("Description")), edtBeschreib_);
    form->addRow(Q(Tr("File mask")), edtMask_);
    form->addRow(Q(Tr("Fix file name")), edtFixName_);
    form->addRow(Q(Tr("SFID")), edtSFID_);
    form->addRow(Q(Tr("Own SFID")), cbOwnSFID_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

void TfmEditFixName::SetLine(const TFixNameLine& line) {
    edtBeschreib_->setText(Q(line.description));
    edtMask_->setText(Q(line.mask));
    edtFixName_->setText(Q(line.fixedName));
    edtSFID_->setText(Q(line.sfid));
    const int at = cbOwnSFID_->findData(line.ownSFIDIdx);
    cbOwnSFID_->setCurrentIndex(at < 0 ? 0 : at);
}

TFixNameLine TfmEditFixName::Line() const {
    TFixNameLine line{.description = Trim(A(*edtBeschreib_)),
                      .mask = Trim(A(*edtMask_)),
                      .fixedName = Trim(A(*edtFixName_)),
                      .sfid = Trim(A(*edtSFID_)),
                      .ownSFIDIdx = cbOwnSFID_->currentData().toInt()};
    line.ownSFID = MandantManager().GetMandant(line.ownSFIDIdx).sxID;
    return line;
}

void TfmEditFixName::TryAccept() {
    for (QLineEdit* box : {edtBeschreib_, edtMask_, edtFixName_, edtSFID_})
        box->setText(box->text().trimmed());
    if (const std::optional<std::string> fault = CheckFixNameLine(Line())) {
        MyWin().ShowError(*fault);
        return;
    }
    accept();
}

} // namespace qx5
