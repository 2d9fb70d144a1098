// The two pages that keep the remote users and their groups. They have no Save button: each confirmed dialog and
// each deletion is stored at once, and the servers that use the accounts are told.
#include "gui/users/users_pages.h"

#include "common/dialogs/my_windows.h"
#include "common/events/odette_interface.h"
#include "gui/users/user_group_dialog.h"
#include "gui/widgets/ask_yes_no.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "users/remote_user_db.h"

#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

bool IsSystemGroup(std::string_view gid) {
    return gid == kHTTPUsers || gid == kClientServerUsers || gid == kWebServiceUsers;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

/// A list of accounts with add, edit and delete, on the main tool bar and in the context menu.
class AccountsPage : public OptionPage {
public:
    AccountsPage(std::vector<std::pair<std::string, int>> columns, std::array<std::string, 3> captions) {
        list_.setColumnCount(static_cast<int>(columns.size()));
        QStringList headers;
        for (const auto& [caption, width] : columns)
            headers << Q(caption);
        list_.setHeaderLabels(headers);
        for (std::size_t i = 0; i < columns.size(); ++i)
            list_.setColumnWidth(static_cast<int>(i), columns[i].second);
        list_.header()->setSectionResizeMode(1, QHeaderView::Stretch);
        list_.header()->setMinimumSectionSize(100);
        list_.setRootIsDecorated(false);
        list_.setUniformRowHeights(false);
        list_.setSortingEnabled(true);
        list_.sortByColumn(0, Qt::AscendingOrder);
        list_.setContextMenuPolicy(Qt::CustomContextMenu);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&list_);
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            actions_[i] = new QAction(Q(captions[i]), this);
            actions_[i]->setToolTip(Q(captions[i]));
        }
        connect(actions_[0], &QAction::triggered, this, [this] { Add(); });
        connect(actions_[1], &QAction::triggered, this, [this] { Edit(); });
        connect(actions_[2], &QAction::triggered, this, [this] { Delete(); });
        connect(&list_, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
        connect(&list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
        connect(&list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu;
            menu.addAction(actions_[0]);
            menu.addSeparator();
            menu.addAction(actions_[1]);
            menu.addSeparator();
            menu.addAction(actions_[2]);
            menu.exec(list_.viewport()->mapToGlobal(at));
        });
        Bind({.load = [this] { Rebuild(); }, .save = [](auto&) {}});
    }

    void BeforeShow(QToolBar& toolBar) override {
        AddToolSeparator(toolBar);
        for (QAction* action : actions_)
            AddToolButton(toolBar, *action);
    }

    QTreeWidget& List() { return list_; }

protected:
    virtual std::vector<std::string> Ids() const = 0;
    virtual void Fill(QTreeWidgetItem& row, const std::string& id) = 0;
    virtual void Add() = 0;
    virtual void Edit() = 0;
    virtual void Delete() = 0;

    void Rebuild() {
        list_.setUpdatesEnabled(false);
        list_.clear();
        for (const std::string& id : Ids())
            AddRow(id);
        list_.setUpdatesEnabled(true);
        UpdateActions();
    }
    QTreeWidgetItem* AddRow(const std::string& id) {
        auto* row = new QTreeWidgetItem(&list_);
        row->setText(0, Q(id));
        Fill(*row, id);
        return row;
    }
    QTreeWidgetItem* Selected() const {
        const QList<QTreeWidgetItem*> rows = list_.selectedItems();
        return rows.isEmpty() ? nullptr : rows.front();
    }
    void UpdateActions() {
        actions_[1]->setEnabled(Selected() != nullptr);
        actions_[2]->setEnabled(Selected() != nullptr);
    }
    /// Runs a change of the database; its failure is shown and stores nothing more.
    static bool Store(const std::function<void()>& change) {
        try {
            change();
            OdetteInterface().OptionsChanged();
            return true;
        } catch (const std::exception& error) {
            MyWin().ShowError(error.what());
            return false;
        }
    }

private:
    QTreeWidget list_;
    std::array<QAction*, 3> actions_{};
};

class UsersPage final : public AccountsPage {
public:
    UsersPage()
        : AccountsPage({{Tr("Username"), 150},
                        {Tr("Description"), 100},
                        {Tr("Email"), 170},
                        {Tr("Phone"), 120},
                        {Tr("Groups"), 150}},
                       {Tr("Add new user"), Tr("Edit user"), Tr("Delete selected user")}) {}

private:
    std::vector<std::string> Ids() const override { return RemoteUserDB()->Users(); }

    void Fill(QTreeWidgetItem& row, const std::string& id) override {
        const std::optional<TRemoteUser> user = RemoteUserDB()->GetUser(id);
        if (!user)
            return;
        row.setText(1, Q(user->Description()));
        row.setText(2, Q(user->MailAddress()));
        row.setText(3, Q(user->Telephone()));
        row.setText(4, Q(Joined(user->Groups())));
    }

    void Add() override {
        TfmUserGroupEdit dialog(TUserGroupMode::ugmNewUser, this);
        dialog.SetGroups(RemoteUserDB()->Groups(), {});
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::string name = dialog.userName.text().trimmed().toStdString();
        if (!Store([&] {
                TRemoteUser user = RemoteUserDB()->CreateNewUser(name);
                user.SetDescription(dialog.userDescription.toPlainText().trimmed().toStdString());
                user.SetPassword(dialog.password.text().toStdString());
                user.SetTelephone(dialog.phone.text().trimmed().toStdString());
                user.SetMailAddress(dialog.mail.text().trimmed().toStdString());
                user.Save();
                for (const std::string& gid : dialog.CheckedGroups())
                    user.AddToGroup(gid);
                user.Save();
            }))
            return;
        QTreeWidgetItem* row = AddRow(name);
        List().setCurrentItem(row);
        UpdateActions();
    }

    void Edit() override {
        QTreeWidgetItem* row = Selected();
        const std::optional<TRemoteUser> found =
            row ? RemoteUserDB()->GetUser(row->text(0).toStdString()) : std::nullopt;
        if (!found)
            return;
        TfmUserGroupEdit dialog(TUserGroupMode::ugmEditUser, this);
        dialog.userName.setText(Q(found->UserID()));
        dialog.phone.setText(Q(found->Telephone()));
        dialog.mail.setText(Q(found->MailAddress()));
        dialog.userDescription.setPlainText(Q(found->Description()));
        dialog.SetGroups(RemoteUserDB()->Groups(), found->Groups());
        if (dialog.exec() != QDialog::Accepted)
            return;
        std::optional<TRemoteUser> user = RemoteUserDB()->GetUser(dialog.userName.text().trimmed().toStdString());
        if (!user)
            return; // deleted meanwhile: nothing is stored
        if (!Store([&] {
                user->SetDescription(dialog.userDescription.toPlainText().trimmed().toStdString());
                if (dialog.PasswordChanged())
                    user->SetPassword(dialog.password.text().toStdString());
                user->SetTelephone(dialog.phone.text().trimmed().toStdString());
                user->SetMailAddress(dialog.mail.text().trimmed().toStdString());
                user->Save();
                for (const std::string& gid : user->Groups())
                    user->RemoveFromGroup(gid);
                for (const std::string& gid : dialog.CheckedGroups())
                    user->AddToGroup(gid);
                user->Save();
            }))
            return;
        Fill(*row, user->UserID());
    }

    void Delete() override {
        QTreeWidgetItem* row = Selected();
        if (!row)
            return;
        const std::string id = row->text(0).toStdString();
        if (!AskYesNo(Tr("Confirmation"), Format(Tr("Do you really want to delete the user \"%s\"?"), id)))
            return;
        if (!Store([&] { RemoteUserDB()->DeleteUser(id); }))
            return;
        delete row;
        UpdateActions();
    }
};

class GroupsPage final : public AccountsPage {
public:
    GroupsPage()
        : AccountsPage({{Tr("Group name"), 150}, {Tr("Description"), 100}},
                       {Tr("Add new group"), Tr("Edit selected group"), Tr("Delete selected group")}) {}

private:
    std::vector<std::string> Ids() const override { return RemoteUserDB()->Groups(); }

    void Fill(QTreeWidgetItem& row, const std::string& id) override {
        if (const std::optional<TRemoteUserGroup> group = RemoteUserDB()->GetGroup(id))
            row.setText(1, Q(group->Description()));
    }

    static void StoreRights(TRemoteUserGroup& group, const std::array<bool, 5>& rights) {
        for (std::size_t i = 0; i < rights.size(); ++i)
            group.SetRight(static_cast<GroupRight>(i), rights[i]);
    }

    void Add() override {
        TfmUserGroupEdit dialog(TUserGroupMode::ugmNewGroup, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::string name = dialog.groupName.text().trimmed().toStdString();
        if (!Store([&] {
                TRemoteUserGroup group = RemoteUserDB()->CreateNewGroup(name);
                group.SetDescription(dialog.groupDescription.toPlainText().toStdString());
                StoreRights(group, dialog.GroupRights());
                group.Save();
            }))
            return;
        QTreeWidgetItem* row = AddRow(name);
        List().setCurrentItem(row);
        UpdateActions();
    }

    void Edit() override {
        QTreeWidgetItem* row = Selected();
        const std::optional<TRemoteUserGroup> found =
            row ? RemoteUserDB()->GetGroup(row->text(0).toStdString()) : std::nullopt;
        if (!found)
            return;
        TfmUserGroupEdit dialog(TUserGroupMode::ugmEditGroup, this);
        dialog.groupName.setText(Q(found->GID()));
        dialog.groupDescription.setPlainText(Q(found->Description()));
        std::array<bool, 5> rights{};
        for (std::size_t i = 0; i < rights.size(); ++i)
            rights[i] = found->Has(static_cast<GroupRight>(i));
        dialog.SetGroupRights(found->GID(), rights);
        if (dialog.exec() != QDialog::Accepted)
            return;
        std::optional<TRemoteUserGroup> group =
            RemoteUserDB()->GetGroup(dialog.groupName.text().trimmed().toStdString());
        if (!group)
            return;
        if (!Store([&] {
                group->SetDescription(dialog.groupDescription.toPlainText().toStdString());
                StoreRights(*group, dialog.GroupRights());
                group->Save();
            }))
            return;
        Fill(*row, group->GID());
    }

    void Delete() override {
        QTreeWidgetItem* row = Selected();
        if (!row)
            return;
        const std::string id = row->text(0).toStdString();
        if (IsSystemGroup(id)) {
            MyWin().ShowMessage(Format(Tr("\"%s\" is a system group and cannot be deleted."), id));
            return;
        }
        if (!AskYesNo(Tr("Confirmation"), Format(Tr("Do you really want to delete the user group \"%s\"?"), id)))
            return;
        if (!Store([&] { RemoteUserDB()->DeleteGroup(id); }))
            return;
        delete row;
        UpdateActions();
    }
};

} // namespace

OptionSheet UsersOptionSheet() {
    return {.id = "Users",
            .parentId = "QX5",
            .sortOrder = 0,
            .caption = [] { return Tr("Users"); },
            .treeCaption = [] { return Tr("Users"); },
            .showSaveButton = false,
            .createFrame = [] { return std::make_unique<UsersPage>(); }};
}

OptionSheet UserGroupsOptionSheet() {
    return {.id = "UserGroups",
            .parentId = "Users",
            .sortOrder = 0,
            .caption = [] { return Tr("User groups"); },
            .treeCaption = [] { return Tr("Groups"); },
            .showSaveButton = false,
            .createFrame = [] { return std::make_unique<GroupsPage>(); }};
}

} // namespace qx5
