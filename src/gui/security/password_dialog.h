#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx5 {

/// Whether a password and its repetition may be confirmed: both filled in.
bool PasswordMayBeConfirmed(const std::string& password, const std::string& confirmation);

/// Asks for the password of a backup of a certificate with its private key, twice.
class PasswordAndConfirmationDialog : public QDialog {
public:
    explicit PasswordAndConfirmationDialog(QWidget* owner = nullptr);

    /// The password entered; none when the dialog was cancelled.
    static std::optional<std::string> Execute(QWidget* owner);

    QLineEdit& Password() { return *password_; }
    QLineEdit& Confirmation() { return *confirmation_; }
    QPushButton& Ok() { return *ok_; }
    /// "OK": equal texts close the dialog, others are refused with a message and it stays open.
    void accept() override;

private:
    void UpdateOk();

    QLabel* hints_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QPushButton* ok_;
};

} // namespace qx5
