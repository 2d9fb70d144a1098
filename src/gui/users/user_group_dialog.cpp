#include "gui/users/user_group_dialog.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/qt_text.h"
#include "platform/ansi_string.h"
#include "platform/format.h"
#include "users/remote_user_db.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr std::array<const char*, 5> kRightCaptions = {
    TrNoop("Users receive all non identifiable incomings"), TrNoop("Users get all status messages"),
    TrNoop("Users are allowed to move / delete files"), TrNoop("Users are restricted to a limited partner selection"),
    TrNoop("Users receive EngDat files only")};

std::string Text(const QLineEdit& edit) {
    return edit.text().toStdString();
}

std::string Trimmed(const QLineEdit& edit) {
    return edit.text().trimmed().toStdString();
}

} // namespace

bool PasswordCharactersAllowed(std::string_view password) {
    // The test works on the characters of the 8-bit code page, as the check string is written in them.
    const AnsiString allowed = ToAnsi(kPasswordCharacters);
    const AnsiString given = ToAnsi(password);
    if (ToUtf8(given) != password)
        return false;
    return std::ranges::all_of(given, [&](char c) { return allowed.find(c) != AnsiString::npos; });
}

std::string ConnectCaption(std::string_view groupId) {
    if (groupId == kHTTPUsers)
        return Tr("Users can connect via HTTP Client");
    if (groupId == kClientServerUsers)
        return Tr("Users can connect via Client/Server");
    if (groupId == kWebServiceUsers)
        return Tr("Users can connect via WebService");
    return {};
}

TfmUserGroupEdit::TfmUserGroupEdit(TUserGroupMode mode, QWidget* parent) : QDialog(parent), mode_(mode) {
    setWindowTitle(Q(Tr("Edit user")));
    setModal(true);
    password.setEchoMode(QLineEdit::Password);
    confirmation.setEchoMode(QLineEdit::Password);
    userDescription.setTabChangesFocus(true);
    groupDescription.setTabChangesFocus(true);

    auto* userPage = new QWidget;
    auto* userForm = new QFormLayout(userPage);
    userForm->addRow(Q(Tr("Username")), &userName);
    userForm->addRow(Q(Tr("Description / notes")), &userDescription);
    userForm->addRow(Q(Tr("Phone")), &phone);
    userForm->addRow(Q(Tr("Email")), &mail);
    passwordLabel_ = new QLabel(Q(Tr("Change password")));
    userForm->addRow(passwordLabel_, &password);
    userForm->addRow(Q(Tr("Confirm password")), &confirmation);
    userForm->addRow(Q(Tr("Groups")), &groups);
    pages_.addWidget(userPage);

    auto* groupPage = new QWidget;
    auto* groupForm = new QFormLayout(groupPage);
    groupForm->addRow(Q(Tr("Group name")), &groupName);
    groupForm->addRow(Q(Tr("Description / notes")), &groupDescription);
    auto* access = new QGroupBox(Q(Tr("Access rights")));
    auto* accessLayout = new QVBoxLayout(access);
    for (QCheckBox& box : rights)
        accessLayout->addWidget(&box);
    groupForm->addRow(access);
    pages_.addWidget(groupPage);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(Q(Tr("OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Q(Tr("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OkClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&pages_);
    layout->addWidget(buttons);
    FormShow();
}

void TfmUserGroupEdit::FormShow() {
    const bool user = mode_ == TUserGroupMode::ugmNewUser || mode_ == TUserGroupMode::ugmEditUser;
    pages_.setCurrentIndex(user ? 0 : 1);
    switch (mode_) {
    case TUserGroupMode::ugmNewUser:
        setWindowTitle(Q(Tr("New user")));
        passwordLabel_->setText(Q(Tr("Password")));
        break;
    case TUserGroupMode::ugmEditUser:
        setWindowTitle(Q(Tr("Edit user")));
        passwordLabel_->setText(Q(Tr("New password")));
        userName.setReadOnly(true);
        userName.setBackgroundRole(QPalette::Button);
        password.setText(Q(std::string(PWDUMMYTEXT)));
        confirmation.setText(Q(std::string(PWDUMMYTEXT)));
        break;
    case TUserGroupMode::ugmNewGroup:
        setWindowTitle(Q(Tr("New user group")));
        SetGroupRights({}, {});
        break;
    case TUserGroupMode::ugmEditGroup:
        setWindowTitle(Q(Tr("Edit user group")));
        groupName.setReadOnly(true);
        groupName.setBackgroundRole(QPalette::Button);
        break;
    }
    pwChanged_ = false;
}

void TfmUserGroupEdit::SetGroups(const std::vector<std::string>& all, const std::vector<std::string>& checked) {
    groups.clear();
    for (const std::string& gid : all) {
        auto* row = new QListWidgetItem(Q(gid), &groups);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(HoldsName(checked, gid) ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<std::string> TfmUserGroupEdit::CheckedGroups() const {
    std::vector<std::string> checked;
    for (int i = 0; i < groups.count(); ++i) {
        if (groups.item(i)->checkState() == Qt::Checked)
            checked.push_back(groups.item(i)->text().toStdString());
    }
    return checked;
}

void TfmUserGroupEdit::SetGroupRights(const std::string& groupId, const std::array<bool, 5>& values) {
    const std::string connect = ConnectCaption(groupId);
    systemGroup_ = !connect.empty();
    if (systemGroup_) {
        rights[0].setText(Q(connect));
        rights[0].setChecked(true);
        rights[0].setEnabled(false);
    }
    for (std::size_t i = 0; i < kRightCaptions.size(); ++i) {
        QCheckBox& box = rights[i + FirstRightBox()];
        box.setText(Q(Tr(kRightCaptions[i])));
        box.setEnabled(true);
        box.setChecked(values[i]);
    }
    rights[5].setVisible(systemGroup_);
}

std::array<bool, 5> TfmUserGroupEdit::GroupRights() const {
    std::array<bool, 5> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = rights[i + FirstRightBox()].isChecked();
    return values;
}

bool TfmUserGroupEdit::Refuse(const std::string& text, QWidget& field, const std::string& details) {
    MyWin().ShowError(text, details);
    field.setFocus();
    return false;
}

bool TfmUserGroupEdit::CheckNewUser() {
    TRemoteUserDB* users = RemoteUserDB();
    if (Trimmed(userName).empty())
        return Refuse(Tr("Username cannot be empty."), userName);
    if (users && users->GetUser(Trimmed(userName)))
        return Refuse(
            Format(Tr("The username \"%s\" is already in use. Please choose another name."), Trimmed(userName)),
            userName);
    if (Text(password).empty())
        return Refuse(Tr("The password cannot be empty."), password);
    if (!PasswordCharactersAllowed(Text(password)))
        return Refuse(Tr("Password contains illegal characters."), password,
                      Tr("Allowed characters:") + "\n" + std::string(kPasswordCharacters));
    if (Text(confirmation) != Text(password))
        return Refuse(Tr("Password and password confirmation differ!"), password);
    return true;
}

bool TfmUserGroupEdit::CheckEditedUser() {
    if (Trimmed(userName).empty())
        return Refuse(Tr("Username cannot be empty."), userName);
    if (Text(password) == PWDUMMYTEXT) {
        password.clear();
        confirmation.clear();
        pwChanged_ = false;
        return true;
    }
    if (MyWin().MessageDialog({.title = Tr("Change password?"),
                               .text = Tr("Do you really want to change the users existing password?"),
                               .buttons = {TModalResult::mrYes, TModalResult::mrCancel},
                               .type = TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return false;
    if (Text(password).empty())
        return Refuse(Tr("Empty passwords are not allowed!"), password);
    if (!PasswordCharactersAllowed(Text(password)))
        return Refuse(Tr("Password contains illegal characters."), password,
                      Tr("Allowed characters:") +
                          "\na-z\nA-Z\n\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\n0-9\n"
                          "~`! @#$%^&*()_-+={[}]|\\:;\"'<,>.?/");
    if (Text(confirmation) != Text(password))
        return Refuse(Tr("New password and password confirmation differ!"), password);
    pwChanged_ = true;
    return true;
}

bool TfmUserGroupEdit::CheckNewGroup() {
    TRemoteUserDB* users = RemoteUserDB();
    if (Trimmed(groupName).empty())
        return Refuse(Tr("Group name cannot be empty."), groupName);
    if (users && users->GetGroup(Trimmed(groupName)))
        return Refuse(Format(Tr("A group using the name \"%s\" is already in use. Please choose another name."),
                             Trimmed(groupName)),
                      groupName);
    return true;
}

void TfmUserGroupEdit::OkClicked() {
    bool passes = true;
    switch (mode_) {
    case TUserGroupMode::ugmNewUser: passes = CheckNewUser(); break;
    case TUserGroupMode::ugmEditUser: passes = CheckEditedUser(); break;
    case TUserGroupMode::ugmNewGroup: passes = CheckNewGroup(); break;
    case TUserGroupMode::ugmEditGroup: break;
    }
    if (passes)
        accept();
}

} // namespace qx5
