/*
 * A modal dialog that edits a working copy of one section's print rules. The row in the list is
 * the key to a rule: row 0 is the default rule and the others follow in their stored order.
 * Selecting a row sets the printer from its rule and refreshes the printer frame, while a choice
 * made in that frame goes back into the selected rule. Nothing is stored until the dialog is
 * accepted, and then only if the rules differ from the copy taken after loading.
 */
#include "gui/edi_settings/print_rules_dialog.h"

#include "common/dialogs/my_windows.h"
#include "edi/messages/vda/vda_prefs.h"
#include "gui/print/printer_frame.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/ok_cancel_buttons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Leaves out the section, which is the same for both copies in this dialog.
bool SameRules(const TPrintRules& a, const TPrintRules& b) {
    return a.defaultRule == b.defaultRule && a.rules == b.rules;
}

std::string DefaultText() {
    return "<" + Tr("default") + ">";
}

} // namespace

// Returns a reference to one static function object, so that other code can assign the picker. It
// is empty until then.
SelectIdentity& IdentityPicker() {
    static SelectIdentity picker;
    return picker;
}

// Blocks until the dialog closes; true means it was accepted, not that a rule changed.
bool TfmPrintRulesDlg::Execute(const std::string& section, QWidget* parent) {
    TfmPrintRulesDlg dialog(section, parent);
    return dialog.exec() == QDialog::Accepted;
}

TfmPrintRulesDlg::TfmPrintRulesDlg(const std::string& section, QWidget* parent)
    : QDialog(parent), rules_(section), stored_(section) {
    setWindowTitle(Q(Tr("Print settings")));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(Q("<b>" + Tr("Edit print rules") + "</b>"), this);
    layout->addWidget(heading);
    auto* text = new QLabel(Q(Tr("You can define different printer settings and the used identity based on the "
                                 "messages content. The default rule is used, if the message doesn't fit any other "
                                 "rule.")),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* content = new QGroupBox(Q(Tr("Message content")), this);
    auto* contentLayout = new QVBoxLayout(content);
    // A row of buttons rather than a tool bar, so that the dialog grows until every command is in sight.
    auto* tools = new QHBoxLayout;
    auto addTool = [&](Ico icon, const char* caption, void (TfmPrintRulesDlg::*slot)()) {
        auto* action = new QAction(Icon(icon), Q(Tr(caption)), this);
        action->setToolTip(Q(Tr(caption)));
        connect(action, &QAction::triggered, this, slot);
        auto* button = new QToolButton(content);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        tools->addWidget(button);
    };
    addTool(Ico::add, TrNoop("Add new rule"), &TfmPrintRulesDlg::AskToAdd);
    addTool(Ico::edit, TrNoop("Edit selected"), &TfmPrintRulesDlg::AskToEdit);
    addTool(Ico::remove, TrNoop("Delete selected"), &TfmPrintRulesDlg::DeleteSelected);
    tools->addStretch();
    contentLayout->addLayout(tools);
    lbRules_ = new QListWidget(content);
    lbRules_->setObjectName("lbRules");
    contentLayout->addWidget(lbRules_);
    layout->addWidget(content, 1);

    auto* identity = new QGroupBox(Q(Tr("Identity used for printing")), this);
    auto* identityRow = new QHBoxLayout(identity);
    lblIdentity_ = new QLabel(identity);
    lblIdentity_->setTextFormat(Qt::PlainText);
    identityRow->addWidget(lblIdentity_, 1);
    change_ = new QPushButton(Q(Tr("Change")), identity);
    // Decided once while the dialog is built, so a picker assigned later does not bring the button
    // into view.
    change_->setVisible(static_cast<bool>(IdentityPicker()));
    connect(change_, &QPushButton::clicked, this, &TfmPrintRulesDlg::AskForIdentity);
    identityRow->addWidget(change_);
    layout->addWidget(identity);

    PrnFrameQX51 = new TPrnFrameQX5(this);
    PrnFrameQX51->onPrinterChanged = [this] { PrnFrame1PrinterChanged(); };
    layout->addWidget(PrnFrameQX51);

    AddOkCancel(*this, *layout);
    connect(lbRules_, &QListWidget::currentRowChanged, this, [this] { lbRulesClick(); });

    rules_.Load();
    // The copy to compare with has to be taken after loading and before the first row is shown,
    // since from then on the frame can change a rule.
    stored_ = rules_;
    UpdateListBox();
    resize(520, 560);
}

TfmPrintRulesDlg::~TfmPrintRulesDlg() = default;

QString TfmPrintRulesDlg::IdentityText() const {
    return lblIdentity_->text();
}

// Rebuilds the list from the rules and selects the default rule, so a selection made before an
// addition, edit or deletion is not kept. Signals are blocked meanwhile, and one direct call to
// lbRulesClick then updates the printer and the identity.
void TfmPrintRulesDlg::UpdateListBox() {
    const QSignalBlocker blocker(lbRules_);
    lbRules_->clear();
    lbRules_->addItem(Q(DefaultText()));
    for (const TPrintRule& rule : rules_.rules)
        lbRules_->addItem(Q(rule.conditionField + "=" + rule.conditionValue));
    lbRules_->setCurrentRow(0);
    lbRulesClick();
}

// Row 3 gives rules.at(2), since row 0 stands for the default rule. The pointer leads into the
// vector and must not be kept across adding or deleting a rule.
TPrintRule* TfmPrintRulesDlg::SelectedRule() {
    const int row = lbRules_->currentRow();
    if (row < 0)
        return nullptr;
    return row == 0 ? &rules_.defaultRule : &rules_.rules.at(row - 1);
}

void TfmPrintRulesDlg::SelectEntry(int index) {
    lbRules_->setCurrentRow(index);
}

void TfmPrintRulesDlg::lbRulesClick() {
    if (const TPrintRule* rule = SelectedRule()) {
        try {
            rule->SetPrinterSettings();
        } catch (const std::exception&) {
            // the printer stays as it was; the rule keeps its own until the operator picks another
        }
        // Identity 0 means that the rule names none and the default applies; other numbers are
        // looked up for their name.
        const int identity = rule->GetIdentity();
        lblIdentity_->setText(identity != 0 ? Q(VDAPrf().GetAdr(identity).id) : Q(DefaultText()));
    }
    // Refreshing the frame may report a printer change, which must not be taken for the operator's
    // choice.
    refreshing_ = true;
    PrnFrameQX51->Refresh();
    refreshing_ = false;
}

void TfmPrintRulesDlg::PrnFrame1PrinterChanged() {
    // Only a printer or settings that the operator chose replace the rule's; showing the rule does not.
    if (refreshing_)
        return;
    if (TPrintRule* rule = SelectedRule())
        rule->printer = TextPrinter().Current();
}

// The new rule starts with the printer that is current now, that of the last rule shown or the
// operator's last choice, and goes to the end of the list.
void TfmPrintRulesDlg::AddRule(const std::string& field, const std::string& value) {
    rules_.rules.push_back({.conditionField = field, .conditionValue = value, .printer = TextPrinter().Current()});
    UpdateListBox();
}

// Changes the condition alone; the rule keeps its printer, its identity and its place.
void TfmPrintRulesDlg::EditSelected(const std::string& field, const std::string& value) {
    const int row = lbRules_->currentRow();
    if (row <= 0)
        return; // the default rule has no condition
    rules_.rules.at(row - 1).conditionField = field;
    rules_.rules.at(row - 1).conditionValue = value;
    UpdateListBox();
}

void TfmPrintRulesDlg::DeleteSelected() {
    const int row = lbRules_->currentRow();
    if (row == 0) {
        MyWin().ShowMessage(Tr("Rule \"<default>\" cannot be deleted!"));
        return;
    }
    if (row < 0)
        return;
    if (MyWin().MessageDialog(
            {Tr("Delete rule?"),
             Format(Tr("Do you want to delete rule \"%s\"?"), lbRules_->item(row)->text().toStdString()),
             {},
             {TModalResult::mrYes, TModalResult::mrNo},
             TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return;
    // Row 2 erases the element at offset 1, as the default rule is not in the vector.
    rules_.rules.erase(rules_.rules.begin() + (row - 1));
    UpdateListBox();
}

void TfmPrintRulesDlg::SetIdentityOfSelected(int position) {
    if (TPrintRule* rule = SelectedRule()) {
        rule->SetIdentity(position);
        // Updates the identity label, and sets the rule's printer again on the way.
        lbRulesClick();
    }
}

// Cancelling does not come through here, so the working copy is then simply dropped with the
// dialog.
void TfmPrintRulesDlg::accept() {
    if (!SameRules(rules_, stored_)) {
        rules_.Save();
        stored_ = rules_;
    }
    QDialog::accept();
}

void TfmPrintRulesDlg::AskToAdd() {
    bool ok = false;
    const QString field = QInputDialog::getText(
        this, Q(Tr("Field name")), Q(Tr("For which field should the rule apply?")), QLineEdit::Normal, {}, &ok);
    // Both answers are needed: cancelling either question adds no rule.
    if (!ok)
        return;
    const QString value = QInputDialog::getText(
        this, Q(Tr("Field value")), Q(Tr("For which field value should the rule apply?")), QLineEdit::Normal, {}, &ok);
    if (ok)
        AddRule(field.toStdString(), value.toStdString());
}

void TfmPrintRulesDlg::AskToEdit() {
    const int row = lbRules_->currentRow();
    if (row < 0)
        return;
    // The reference stays valid through both questions, because the rules are changed only in
    // EditSelected, which gets copies of the texts.
    const TPrintRule& rule = *SelectedRule();
    bool ok = false;
    const QString field =
        QInputDialog::getText(this, Q(Tr("Field name")), Q(Tr("For which field should the rule apply?")),
                              QLineEdit::Normal, Q(rule.conditionField), &ok);
    if (!ok)
        return;
    const QString value =
        QInputDialog::getText(this, Q(Tr("Field value")), Q(Tr("For which field value should the rule apply?")),
                              QLineEdit::Normal, Q(rule.conditionValue), &ok);
    // The field name is not applied before this point, so cancelling the second question leaves it
    // as it was too.
    if (ok)
        EditSelected(field.toStdString(), value.toStdString());
}

void TfmPrintRulesDlg::AskForIdentity() {
    const TPrintRule* rule = SelectedRule();
    if (!rule || !IdentityPicker())
        return;
    // The condition tests whether there is an answer, not its value, so choosing 0 does return the
    // rule to the default identity.
    if (const std::optional<int> chosen = IdentityPicker()(this, rule->GetIdentity()))
        SetIdentityOfSelected(*chosen);
}

} // namespace qx5
