#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <array>
#include <string>
#include <vector>

namespace qx5 {

enum class TUserGroupMode { ugmNewUser, ugmEditUser, ugmNewGroup, ugmEditGroup };

/// Stands for an unchanged password while an existing user is edited; it is never stored.
inline constexpr std::string_view PWDUMMYTEXT = "%%%%%QKEQDRJ%%%%%";

/// The characters that a remote user's password may hold.
inline constexpr std::string_view kPasswordCharacters =
    "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ\xc3\xa4\xc3\x84\xc3\xb6\xc3\x96\xc3\xbc\xc3\x9c\xc3\x9f "
    "0123456789~`! @#$%^&*()_-+={[}]|\\:;\"'<,>.?/";

/// Creates or edits a remote user or a group. OK checks the input and stays open, the faulty field focused, until it
/// passes; the caller stores what the dialog holds.
class TfmUserGroupEdit final : public QDialog {
    // First, so that it ends last: the pages it holds hold the controls below.
    QStackedWidget pages_;

public:
    TfmUserGroupEdit(TUserGroupMode mode, QWidget* parent = nullptr);

    // The user page
    QLineEdit userName;
    QPlainTextEdit userDescription;
    QLineEdit phone;
    QLineEdit mail;
    QLineEdit password;
    QLineEdit confirmation;
    QListWidget groups; ///< checkable rows, one per group

    // The group page
    QLineEdit groupName;
    QPlainTextEdit groupDescription;
    /// The first box is a system group's right to connect, and hidden for other groups.
    std::array<QCheckBox, 6> rights;

    /// Fills the group list, checking those named.
    void SetGroups(const std::vector<std::string>& all, const std::vector<std::string>& checked);
    std::vector<std::string> CheckedGroups() const;
    /// Shows a group's five rights, behind its connect right when it is a system group.
    void SetGroupRights(const std::string& groupId, const std::array<bool, 5>& values);
    std::array<bool, 5> GroupRights() const;
    /// After OK in the edit-user mode: whether a new password was entered.
    bool PasswordChanged() const { return pwChanged_; }

private:
    void FormShow();
    void OkClicked();
    bool Refuse(const std::string& text, QWidget& field, const std::string& details = {});
    bool CheckNewUser();
    bool CheckEditedUser();
    bool CheckNewGroup();
    int FirstRightBox() const { return systemGroup_ ? 1 : 0; }

    TUserGroupMode mode_;
    QLabel* passwordLabel_ = nullptr;
    bool systemGroup_ = false;
    bool pwChanged_ = false;
};

/// Whether the password holds only allowed characters.
bool PasswordCharactersAllowed(std::string_view password);
/// The caption of a system group's right to connect; empty for any other group.
std::string ConnectCaption(std::string_view groupId);

} // namespace qx5
