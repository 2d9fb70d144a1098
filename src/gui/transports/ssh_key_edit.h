#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace qx5 {

/// One SSH public key as text, with opening and saving key files (RFC 4716 or the one-line OpenSSH form).
class TfrSSHKeyEdit final : public QWidget {
public:
    explicit TfrSSHKeyEdit(QWidget* parent = nullptr);

    void SetLines(const std::vector<std::string>& lines);
    std::vector<std::string> Lines() const;
    QPlainTextEdit& Memo() const { return *memo_; }

    /// Replaces the text by the key in a file, in the RFC 4716 form; false when the file holds no key.
    bool OpenFile(const std::string& file);
    /// Writes the key with CR LF line ends, one line in the OpenSSH form or an RFC 4716 block.
    bool SaveFile(const std::string& file, bool openSshForm);

private:
    QPlainTextEdit* memo_;
};

/// The key frame in a dialog with OK and Cancel, titled `title`; the lines after OK, none after Cancel.
std::optional<std::vector<std::string>> EditSSHKey(QWidget* parent, const std::string& title,
                                                   const std::vector<std::string>& lines);

} // namespace qx5
