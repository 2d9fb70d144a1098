/*
 * Leads through two stacked pages, first the kind of rule and then its message type, and leaves
 * the answers in public fields. The kind has to be set before ShowTypePage runs, by a button or by
 * the caller who presets it with FSkipType. FMessageType is filled just before the dialog is
 * accepted, so it is of use only after that result.
 */
#include "gui/edi_settings/create_rule_dialog.h"

#include "edi/messages/message_type_list.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qx5 {

// The kinds page is added first and so is the one shown at the start; ShowTypePage switches to
// index 1, the page added last.
TfmCreateConvRuleDlg::TfmCreateConvRuleDlg(QWidget* parent)
    : QDialog(parent), pages_(new QStackedWidget(this)), prompt_(new QLabel(this)), types_(new QComboBox(this)) {
    setWindowTitle(Q(Tr("Create new rule")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    auto* kinds = new QWidget(this);
    auto* kindColumn = new QVBoxLayout(kinds);
    auto* import = new QPushButton(Q(Tr("Create new import rule for outbound data")), kinds);
    auto* exportRule = new QPushButton(Q(Tr("Create new export rule of received data")), kinds);
    auto* cancel1 = new QPushButton(Q(Tr("Cancel")), kinds);
    for (QPushButton* button : {import, exportRule, cancel1})
        kindColumn->addWidget(button);
    connect(import, &QPushButton::clicked, this, [this] {
        // Set before the page is shown, as the prompt is worded by the kind.
        FAutoRuleType = TAutoRuleType::arEDIImport;
        ShowTypePage();
    });
    connect(exportRule, &QPushButton::clicked, this, [this] {
        FAutoRuleType = TAutoRuleType::arEDIExport;
        ShowTypePage();
    });
    connect(cancel1, &QPushButton::clicked, this, &QDialog::reject);
    pages_->addWidget(kinds);

    auto* type = new QWidget(this);
    auto* typeColumn = new QVBoxLayout(type);
    prompt_->setWordWrap(true);
    typeColumn->addWidget(prompt_);
    typeColumn->addWidget(types_);
    auto* buttons = new QHBoxLayout;
    auto* cancel2 = new QPushButton(Q(Tr("Cancel")), type);
    auto* create = new QPushButton(Q(Tr("Create rule")), type);
    // Makes Enter create the rule, although Cancel stands first in the row.
    create->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel2);
    buttons->addWidget(create);
    typeColumn->addLayout(buttons);
    connect(cancel2, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &TfmCreateConvRuleDlg::CreateRule);
    pages_->addWidget(type);
}

// With a preset kind the list has to be filled here, since no kind button will be clicked.
int TfmCreateConvRuleDlg::exec() {
    if (FSkipType)
        ShowTypePage();
    return QDialog::exec();
}

void TfmCreateConvRuleDlg::ShowTypePage() {
    prompt_->setText(Q(FAutoRuleType == TAutoRuleType::arEDIImport
                           ? Tr("Select the type of the outbound messages this rule will generate.")
                           : Tr("Select the type of the received messages this rule will apply to.")));
    std::vector<std::pair<std::string, std::string>> entries; // text, type ID
    for (const std::string& typeID : MsgTypList().GetMsgTypes()) {
        const std::unique_ptr<IMessageType> type = MsgTypList().CreateInstance(typeID);
        // A type ID for which no instance can be made is left out of the list.
        if (!type)
            continue;
        const std::string name = Trim(type->GetName());
        // Short name "ABC" with name "Order" gives "ABC (Order)"; a blank name gives "ABC" without
        // empty brackets.
        entries.emplace_back(name.empty() ? type->GetShortName() : Format("%s (%s)", type->GetShortName(), name),
                             typeID);
    }
    // Sorted by the text shown, not by the ID; the pair keeps the two together.
    std::ranges::sort(entries, [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    // Emptied first, so that showing the page again does not double the entries.
    types_->clear();
    // The ID travels as item data, from where CreateRule takes it; the shown text could not be
    // turned back into it.
    for (const auto& [text, typeID] : entries)
        types_->addItem(Q(text), Q(typeID));
    types_->setCurrentIndex(types_->count() > 0 ? 0 : -1);
    pages_->setCurrentIndex(1);
}

// The index is -1 when the list is empty; the dialog then ends as cancelled and FMessageType is
// left untouched.
void TfmCreateConvRuleDlg::CreateRule() {
    if (types_->currentIndex() < 0) {
        reject();
        return;
    }
    FMessageType = types_->currentData().toString().toStdString();
    accept();
}

} // namespace qx5
