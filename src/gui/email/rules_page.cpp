// The mail rules: which file events send which mail to whom. Changes reach the mailer when the page is saved.
#include "common/dialogs/my_windows.h"
#include "email/mail_config.h"
#include "foundation/text.h"
#include "gui/email/caseless_row.h"
#include "gui/email/email_pages.h"
#include "gui/email/mail_rule_frame.h"
#include "gui/email/receiver_frame.h"
#include "gui/options/option_page.h"
#include "gui/widgets/list_section_sizes.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/query_frame.h"
#include "platform/format.h"
#include "platform/translate_context.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr std::string_view kWidthsPath = "GUI|Email|Window|Rules";

/// The first column of a rule's row, by event and by match: with partners excluded, without, included, ENGDAT.
constexpr const char* kEventTexts[3][4] = {
    {TrNoop("File(s) sent to anyone but"), TrNoop("File(s) sent to anyone"), TrNoop("File(s) sent to"),
     TrNoop("Matching ENGDAT file(s) sent")},
    {TrNoop("File(s) received from anyone but"), TrNoop("File(s) received from anyone"),
     TrNoop("File(s) received from"), TrNoop("Matching ENGDAT file(s) received")},
    {TrNoop("File(s) ready for pick up by anyone but"), TrNoop("File(s) ready for pick up by anyone"),
     TrNoop("File(s) ready for pick up by"), TrNoop("Matching ENGDAT file(s) ready for pickup")}};

// The event's enum value is used directly as the row of kEventTexts, so the table must follow the
// order of the TEventType values: sent, received, ready. This differs from the combo box in the
// rule editor, which starts with received. A new event needs a new row here, or the index runs
// past the table.
std::string EventText(const TMailRule& rule) {
    const std::size_t match = [&]() -> std::size_t {
        switch (rule.adrType) {
        // Excluding nobody means everybody: with an empty list the text is "File(s) sent to
        // anyone", with partners it is "File(s) sent to anyone but" and the names follow in the
        // next column.
        case TEventMatchType::emtExcludePartners: return rule.adrKeyCodes.empty() ? 1 : 0;
        case TEventMatchType::emtIncludePartners: return 2;
        case TEventMatchType::emtEngdatFilename: return 3;
        }
        // Reached only if adrType holds none of the three values; it keeps the index inside the
        // table.
        return 2;
    }();
    return Tr(kEventTexts[static_cast<std::size_t>(rule.eventType)][match]);
}

// Completes the sentence begun in the first column. An ENGDAT rule has its pattern as the first
// entry of adrKeyCodes; an empty list gives empty quotes.
std::string PartnersText(const TMailRule& rule) {
    if (rule.adrType == TEventMatchType::emtEngdatFilename)
        return Format(Tr("ENGDAT \"%s\""), rule.adrKeyCodes.empty() ? std::string() : rule.adrKeyCodes.front());
    const std::vector<std::string> names = SortedPartnerNames(rule.adrKeyCodes);
    if (!names.empty())
        return JoinStrings(names, std::string_view("\n"));
    // After "anyone" there is nobody to name, hence the dash; an including rule without known
    // partners says so in words.
    return rule.adrType == TEventMatchType::emtExcludePartners ? "-" : Tr("<none>");
}

/// A row owns its rule; what it shows is made from it.
class RuleRow final : public CaselessRow {
public:
    // In the initializer the inner name is the parameter, which is moved into the member of the
    // same name.
    RuleRow(QTreeWidget& list, TMailRule rule) : CaselessRow(&list), rule(std::move(rule)) {}
    // The texts do not follow by themselves: whoever changes the rule has to call Show for the
    // row.
    TMailRule rule;
};

// The rows hold working copies of the rules. Add, Edit and Delete change only these and report it
// with Changed; the saver gets the whole list in Saved. Until then the stored rules stay as they
// were, unlike the recipients, which are written at once.
class TfrOptEmailRules final : public OptionPage {
public:
    explicit TfrOptEmailRules(TMailSaver& saver) : saver_(saver) {
        elvMailRules_.setObjectName("elvMailRules");
        elvMailRules_.setRootIsDecorated(false);
        elvMailRules_.setAlternatingRowColors(true);
        elvMailRules_.setHeaderLabels({Q(Tr("Event")), Q(Tr("Partners")), Q(Tr("Recipients")), Q(Tr("Attach files"))});
        elvMailRules_.setSortingEnabled(true);
        elvMailRules_.sortByColumn(0, Qt::AscendingOrder);
        elvMailRules_.setContextMenuPolicy(Qt::ActionsContextMenu);
        elvMailRules_.header()->resizeSection(0, 290);
        elvMailRules_.header()->resizeSection(1, 160);
        elvMailRules_.header()->resizeSection(2, 160);
        edit_.setToolTip(Q(Tr("Edit selected rule")));
        separator_.setSeparator(true);
        for (QAction* action : {&add_, &edit_, &delete_})
            elvMailRules_.addAction(action);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&elvMailRules_);
        connect(&add_, &QAction::triggered, this, [this] { Add(); });
        connect(&edit_, &QAction::triggered, this, [this] { Edit(); });
        connect(&delete_, &QAction::triggered, this, [this] { Delete(); });
        connect(&elvMailRules_, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
        connect(&elvMailRules_, &QTreeWidget::itemSelectionChanged, this, [this] { Enable(); });
        // The save step is empty because the rules are handed over in Saved.
        Bind({.load = [this] { Fill(); }, .save = [](auto&) {}});
    }

    void BeforeShow(QToolBar& bar) override {
        for (QAction* action : {&separator_, &add_, &edit_, &delete_})
            AddToolButton(bar, *action);
    }

    void BeforeExit() override { SaveExtListViewSectionSizes(elvMailRules_, kWidthsPath); }

private:
    void Fill() {
        elvMailRules_.clear();
        // Moving takes the contents out of whatever Rules() returns, so this loop depends on that
        // being a list of its own and not the saver's stored one.
        for (TMailRule& rule : saver_.Rules())
            Show(*new RuleRow(elvMailRules_, std::move(rule)));
        LoadExtListViewSectionSizes(elvMailRules_, kWidthsPath);
        Enable();
    }

    // Rebuilds everything the row displays from its rule. Recipient names are looked up now, so a
    // name changed later appears only with the next call.
    void Show(RuleRow& row) const {
        const TMailRule& rule = row.rule;
        const std::vector<std::string> recipients = SortedReceiverNames(saver_, rule.recipients);
        row.setText(0, Q(EventText(rule)));
        row.setText(1, Q(PartnersText(rule)));
        row.setText(2, Q(recipients.empty() ? Tr("<none>") : JoinStrings(recipients, std::string_view("\n"))));
        row.setText(3, Q(rule.attachFiles ? Tr("yes") : Tr("no")));
        // The tooltip previews the mail: for subject "Hi" and body lines "a" and "b" it shows the
        // subject line, 15 dashes, then "a" and "b" on lines of their own.
        const QString hint = Q(TrCtx("message", "Subject") + ": " + rule.subject + "\r\n" + std::string(15, '-') +
                               "\r\n" + JoinStrings(rule.body, std::string_view("\r\n")));
        for (int column = 0; column < elvMailRules_.columnCount(); ++column) {
            row.setToolTip(column, hint);
            row.setTextAlignment(column, Qt::AlignLeft | Qt::AlignTop); // a row of several lines reads from its top
        }
    }

    // The cast relies on this list containing nothing but RuleRow items, which Fill and Add
    // ensure. Null when no row is selected, even if one is still current.
    RuleRow* Selected() const {
        QTreeWidgetItem* row = elvMailRules_.currentItem();
        return row && row->isSelected() ? static_cast<RuleRow*>(row) : nullptr;
    }

    void Enable() {
        const bool selected = Selected() != nullptr;
        edit_.setEnabled(selected);
        delete_.setEnabled(selected);
    }

    /// The rule in the editor; false when it was cancelled.
    bool Query(TMailRule& rule) {
        // The editor needs this order: values in, names shown, dialog, values out. The rule is
        // written only after the dialog was accepted, so callers can pass the rule of a live row.
        TfrEditMailRule frame(saver_);
        frame.SetFromRule(rule);
        frame.UpdateFrame();
        if (!QueryFrame(Tr("Edit mail rule"), 480, frame, this, 640))
            return false;
        frame.UpdateRule(rule);
        return true;
    }

    void Add() {
        TMailRule rule;
        if (!Query(rule))
            return;
        // The row is created only after the editor was accepted, so cancelling leaves no empty row
        // behind.
        auto* row = new RuleRow(elvMailRules_, std::move(rule));
        Show(*row);
        elvMailRules_.setCurrentItem(row);
        Changed();
    }

    void Edit() {
        RuleRow* row = Selected();
        // Edits the rule inside the row; on cancel it is unchanged, and neither the display nor
        // the changed state needs an update.
        if (!row || !Query(row->rule))
            return;
        Show(*row);
        Changed();
    }

    void Delete() {
        RuleRow* row = Selected();
        if (!row || MyWin().MessageDialog({Tr("Delete selected rule?"),
                                           Tr("Are you sure you want to permanently delete the selected email rule?"),
                                           {},
                                           {TModalResult::mrYes, TModalResult::mrNo},
                                           TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
            return;
        // The row's rule goes with it, but the stored one remains until the page is saved.
        delete row;
        Enable();
        Changed();
    }

    /// The rules in the order shown. The file is written only when they differ from the stored ones, so that saving
    /// an untouched page leaves it as it is.
    void Saved() override {
        // Collected from the rows from top to bottom, so the current sorting decides the order of
        // the rules.
        std::vector<TMailRule> rules;
        for (int i = 0; i < elvMailRules_.topLevelItemCount(); ++i)
            rules.push_back(static_cast<const RuleRow*>(elvMailRules_.topLevelItem(i))->rule);
        // The order counts in this comparison: the same rules sorted by another column differ from
        // the stored ones and are written.
        if (rules != saver_.Rules())
            saver_.ReplaceRules(std::move(rules));
    }

    TMailSaver& saver_;
    QTreeWidget elvMailRules_;
    QAction separator_;
    QAction add_{Q(Tr("Add new rule"))};
    QAction edit_{Q(Tr("Edit rule"))};
    QAction delete_{Q(Tr("Delete rule"))};
};

} // namespace

// Lets other code create the page while its class stays local to this namespace. The page keeps a
// reference to the saver, which must outlive it.
std::unique_ptr<OptionPage> MakeEmailRulesPage(TMailSaver& saver) {
    return std::make_unique<TfrOptEmailRules>(saver);
}

} // namespace qx5
