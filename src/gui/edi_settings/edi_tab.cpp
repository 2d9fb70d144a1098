#include "gui/edi_settings/edi_tab.h"

#include "common/printing/text_printer.h"
#include "foundation/text.h"
#include "gui/edi_settings/print_rules_dialog.h"
#include "gui/print/printer_frame.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

EdiTab::EdiTab(MessageTypeTab tab) : tab_(std::move(tab)), column_(new QVBoxLayout(this)) {
    column_->addStretch();
}

QVBoxLayout& EdiTab::Group(const char* title) {
    auto* group = new QGroupBox(Q(Tr(title)), this);
    auto* layout = new QVBoxLayout(group);
    column_->insertWidget(column_->count() - 1, group);
    return *layout;
}

QCheckBox& EdiTab::Check(QVBoxLayout& group, const char* text) {
    auto* box = new QCheckBox(Q(Tr(text)), group.parentWidget());
    group.addWidget(box);
    return *box;
}

QPushButton& EdiTab::PrinterButton(QVBoxLayout& group, const char* text, std::string section, bool needsPrinter) {
    auto* button = new QPushButton(Q(Tr(text)), group.parentWidget());
    group.addWidget(button, 0, Qt::AlignLeft);
    if (needsPrinter)
        button->setToolTip(WrappedTip(MissingPrinterHint()));
    connect(button, &QPushButton::clicked, this, [this, section = std::move(section)] {
        if (TfmPrintRulesDlg::Execute(section, this))
            Changed();
    });
    return *button;
}

void EdiTab::BindLanguage(QComboBox& box, std::string path, bool upperCase) {
    auto stored = std::make_shared<std::string>();
    BindValue<std::string>(
        {std::move(path), std::string("d")},
        [&box, stored, upperCase] {
            const bool english = box.currentIndex() == 1;
            if (english == StartsWithText(*stored, "e"))
                return *stored;
            return std::string(english ? (upperCase ? "E" : "e") : (upperCase ? "D" : "d"));
        },
        [&box, stored](const std::string& value) {
            *stored = value;
            box.setCurrentIndex(StartsWithText(value, "e") ? 1 : 0);
        });
    connect(&box, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
}

std::string EdiTab::VdaKey(std::string_view section, std::string_view key) {
    return "EDI|VDA|" + std::string(section) + "|" + std::string(key);
}

} // namespace qx5

#include "common/partners/partners.h"
#include "gui/partner_widgets/partner_select.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace qx5 {

PartnerListField::PartnerListField(QWidget* parent, std::string caption, std::string description)
    : QWidget(parent), caption_(std::move(caption)), description_(std::move(description)), edit_(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    edit_->setReadOnly(true);
    row->addWidget(edit_, 1);
    auto* button = new QToolButton(this);
    button->setText("...");
    button->setToolTip(Q(Tr("Select partners")));
    row->addWidget(button);
    connect(button, &QToolButton::clicked, this, &PartnerListField::Choose);
}

void PartnerListField::SetKeyCodes(std::string keyCodes) {
    keyCodes_ = std::move(keyCodes);
    QFont font = edit_->font();
    font.setItalic(false);
    edit_->setFont(font);
    edit_->setText(Q(Partners().KeyCodesToNames(keyCodes_)));
}

void PartnerListField::ShowEmpty(const std::string& text) {
    QFont font = edit_->font();
    font.setItalic(true);
    edit_->setFont(font);
    edit_->setText(Q(text));
}

void PartnerListField::Choose() {
    TDlgSelectPartner dialog(this);
    dialog.SetCaption(caption_);
    dialog.SetDescription(description_);
    dialog.SetFeatures({TPartnerFeature::pfEDI});
    dialog.SetCheckBoxes(true);
    dialog.SetInitialChecked(keyCodes_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetKeyCodes(dialog.Frame().GetCheckedKeyCodes());
    if (onChosen)
        onChosen();
}

} // namespace qx5
