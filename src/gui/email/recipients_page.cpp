// The address book of the rule mails. Each change is saved at once, so the page has no save button.
#include "common/dialogs/my_windows.h"
#include "email/mail_config.h"
#include "gui/email/caseless_row.h"
#include "gui/email/email_pages.h"
#include "gui/email/receiver_frame.h"
#include "gui/widgets/list_section_sizes.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/query_frame.h"
#include "platform/format.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The recipient's id is kept in column 0 of its row, since names and addresses can be edited and
// do not identify an entry for long.
constexpr int kIdRole = Qt::UserRole;
constexpr std::string_view kWidthsPath = "GUI|Email|Window|Addresses";

// The rows are only a view: the saver holds the recipients, and a row leads back to its recipient
// through the id. Add, Edit and Delete each change the saver, write the file and adjust the one
// row concerned, without filling the list again.
class TfrOptEmailAddresses final : public OptionPage {
public:
    explicit TfrOptEmailAddresses(TMailSaver& saver) : saver_(saver) {
        elvMailReceivers_.setObjectName("elvMailReceivers");
        elvMailReceivers_.setRootIsDecorated(false);
        elvMailReceivers_.setHeaderLabels({Q(Tr("Name")), Q(Tr("Email address")), Q(Tr("Server"))});
        // With sorting on, changing a row's text can move it, so the code holds on to row pointers
        // and not to positions.
        elvMailReceivers_.setSortingEnabled(true);
        elvMailReceivers_.sortByColumn(0, Qt::AscendingOrder);
        elvMailReceivers_.setContextMenuPolicy(Qt::ActionsContextMenu);
        elvMailReceivers_.header()->resizeSection(0, 160);
        elvMailReceivers_.header()->resizeSection(1, 220);
        add_.setToolTip(Q(Tr("Add new receiver")));
        edit_.setToolTip(Q(Tr("Edit selected receiver")));
        delete_.setToolTip(Q(Tr("Delete selected receiver")));
        separator_.setSeparator(true);
        // The same actions serve the context menu here and the toolbar in BeforeShow, so enabling
        // or disabling one takes effect in both. The separator is for the toolbar alone.
        for (QAction* action : {&add_, &edit_, &delete_})
            elvMailReceivers_.addAction(action);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&elvMailReceivers_);
        connect(&add_, &QAction::triggered, this, [this] { Add(); });
        connect(&edit_, &QAction::triggered, this, [this] { Edit(); });
        connect(&delete_, &QAction::triggered, this, [this] { Delete(); });
        // Calls Edit directly and not through the action, so a disabled action does not stop it;
        // Edit checks for itself that there is a recipient.
        connect(&elvMailReceivers_, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
        connect(&elvMailReceivers_, &QTreeWidget::itemSelectionChanged, this, [this] { Enable(); });
        // Nothing is left to do on save, as each change has already been written.
        Bind({.load = [this] { Fill(); }, .save = [](auto&) {}});
    }

    void BeforeShow(QToolBar& bar) override {
        for (QAction* action : {&separator_, &add_, &edit_, &delete_})
            AddToolButton(bar, *action);
    }

    void BeforeExit() override { SaveExtListViewSectionSizes(elvMailReceivers_, kWidthsPath); }

private:
    // Starts from an empty list, so it can run again. The buttons are set at the end because no
    // row is selected after the refill.
    void Fill() {
        elvMailReceivers_.clear();
        for (const TMailRecipient& recipient : saver_.Receivers())
            Show(*new CaselessRow(&elvMailReceivers_), recipient);
        LoadExtListViewSectionSizes(elvMailReceivers_, kWidthsPath);
        Enable();
    }

    // The recipient must already have its final id, as the row stores it for later lookups.
    static void Show(QTreeWidgetItem& row, const TMailRecipient& recipient) {
        row.setText(0, Q(recipient.name));
        row.setText(1, Q(recipient.email));
        row.setText(2, Q(recipient.server == TMailServerType::msExtern ? Tr("internet") : Tr("local")));
        row.setData(0, kIdRole, recipient.id);
    }

    // A row can stay current after it was deselected, for example by a click with Ctrl, so both
    // are checked.
    void Enable() {
        const bool selected = elvMailReceivers_.currentItem() && elvMailReceivers_.currentItem()->isSelected();
        edit_.setEnabled(selected);
        delete_.setEnabled(selected);
    }

    // Fetches the recipient from the saver each time. Empty when there is no current row or its id
    // is no longer known.
    std::optional<TMailRecipient> Selected() const {
        const QTreeWidgetItem* row = elvMailReceivers_.currentItem();
        return row ? saver_.GetReceiverByID(row->data(0, kIdRole).toInt()) : std::nullopt;
    }

    void Add() {
        TfrEditReceiver frame;
        if (!QueryFrame(Tr("Add new recipient"), 200, frame, this, 400))
            return;
        TMailRecipient recipient;
        frame.UpdateRecipient(recipient);
        // Checked before anything is stored, so a name that is taken leaves saver, list and file
        // as they were.
        if (saver_.ReceiverNameExists(recipient.name)) {
            MyWin().ShowError(Tr("Another recipient using this name already exists."));
            return;
        }
        // The id is assigned by the saver and has to be in place before Show puts it into the row.
        recipient.id = saver_.AddReceiver(recipient.name, recipient.email, recipient.server);
        auto* row = new CaselessRow(&elvMailReceivers_);
        Show(*row, recipient);
        // Selects the new row, and the selection signal then enables editing and deleting.
        elvMailReceivers_.setCurrentItem(row);
        saver_.SaveToFile();
    }

    void Edit() {
        // This is a copy; cancelling or a name clash leaves the stored recipient unchanged.
        std::optional<TMailRecipient> recipient = Selected();
        if (!recipient)
            return;
        TfrEditReceiver frame;
        frame.SetFrom(*recipient);
        if (!QueryFrame(Tr("Edit recipient"), 200, frame, this, 400))
            return;
        frame.UpdateRecipient(*recipient);
        // The id goes along because this recipient is itself in the address book, and keeping its
        // name must not count as a clash.
        if (saver_.ReceiverNameExists(recipient->name, recipient->id)) {
            MyWin().ShowError(Tr("Another recipient using this name already exists."));
            return;
        }
        saver_.ChangeReceiver(*recipient);
        Show(*elvMailReceivers_.currentItem(), *recipient);
        saver_.SaveToFile();
    }

    void Delete() {
        const std::optional<TMailRecipient> recipient = Selected();
        // The missing recipient is tested first, as the question reads its name. Any answer but
        // yes, closing the dialog included, keeps the entry.
        if (!recipient ||
            MyWin().MessageDialog({Tr("Delete recipient?"),
                                   Format(Tr("Do you really want to delete the recipient \"%s\"?"), recipient->name),
                                   {},
                                   {TModalResult::mrYes, TModalResult::mrNo},
                                   TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
            return;
        saver_.DeleteReceiver(recipient->id);
        saver_.SaveToFile();
        // Deleting the item also takes it out of the list. The current row may be another one
        // afterwards, so the buttons are set anew.
        delete elvMailReceivers_.currentItem();
        Enable();
    }

    TMailSaver& saver_;
    QTreeWidget elvMailReceivers_;
    QAction separator_;
    QAction add_{Q(Tr("Add receiver"))};
    QAction edit_{Q(Tr("Edit receiver"))};
    QAction delete_{Q(Tr("Delete receiver"))};
};

} // namespace

// These functions are declared here and defined with their pages; a signature changed in one place
// only would fail at link time.
std::unique_ptr<OptionPage> MakeEmailServerPage(TMailSaver& saver);
std::unique_ptr<OptionPage> MakeErrorMailPage(TMailSaver& saver);
std::unique_ptr<OptionPage> MakeEmailRulesPage(TMailSaver& saver);

// The saver is passed as a function that is called when a page is created, not when this list is
// built. Each sheet keeps its own copy of the function, while the page keeps a reference to the
// saver, which must therefore outlive it. The captions are functions too, so the text is made when
// it is asked for. A parentId has to match the id of another sheet exactly.
std::vector<OptionSheet> EmailOptionSheets(std::function<TMailSaver&()> saver) {
    return {{.id = "Email",
             .caption = [] { return Tr("Email"); },
             .image = Ico::settings,
             .showSaveButton = false,
             .createFrame = [] { return std::make_unique<OptionPage>(); }},
            {.id = "EmailServer",
             .parentId = "Email",
             .caption = [] { return Tr("Email server settings"); },
             .treeCaption = [] { return Tr("Servers"); },
             .createFrame = [saver] { return MakeEmailServerPage(saver()); }},
            {.id = "EmailAddresses",
             .parentId = "Email",
             .caption = [] { return Tr("Email recipients"); },
             .treeCaption = [] { return Tr("Recipients"); },
             .showSaveButton = false,
             .createFrame = [saver] { return std::make_unique<TfrOptEmailAddresses>(saver()); }},
            {.id = "EmailRules",
             .parentId = "Email",
             .caption = [] { return Tr("Email sending rules"); },
             .treeCaption = [] { return Tr("Rules"); },
             .createFrame = [saver] { return MakeEmailRulesPage(saver()); }},
            {.id = "ErrorMail",
             .parentId = "QX5",
             .caption = [] { return Tr("Email notification settings"); },
             .treeCaption = [] { return Tr("Email notification"); },
             .createFrame = [saver] { return MakeErrorMailPage(saver()); }}};
}

} // namespace qx5
