/*
 * Shows one SSH public key in a plain text editor and converts it to and from key files. Both
 * directions go through SshKey::ParsePublic, so a file or text that does not parse is refused by
 * returning false, and the toolbar handlers turn that into an error message. SetLines and Lines
 * carry the text in and out as separate lines, which EditSSHKey uses to wrap the frame in a modal
 * dialog.
 */
#include "gui/transports/ssh_key_edit.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/ssh/ssh_error.h"
#include "platform/ssh/ssh_key.h"
#include "sftp/sftp_partner.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <fstream>

namespace qx5 {

TfrSSHKeyEdit::TfrSSHKeyEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    QAction* open = bar->addAction(QIcon::fromTheme("document-open"), Q(Tr("Open key file")));
    QAction* save = bar->addAction(QIcon::fromTheme("document-save"), Q(Tr("Save key to file")));
    layout->addWidget(bar);
    memo_ = new QPlainTextEdit;
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFont(QFont("monospace"));
    layout->addWidget(memo_, 1);
    connect(open, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, Q(Tr("Select key file")), QString(),
                                                          "PEM format (*.pem);;OpenSSH format (*.pub);;Any file (*)");
        if (!file.isEmpty() && !OpenFile(file.toStdString()))
            MyWin().ShowError(Tr("Error loading key file. Make sure the faile contains a valid key."));
    });
    connect(save, &QAction::triggered, this, [this] {
        // The dialog reports the chosen filter here, and its first word decides the format. The
        // test below depends on the filter text starting with "OpenSSH", so the two must be
        // changed together.
        QString filter;
        const QString file = QFileDialog::getSaveFileName(this, Q(Tr("Save key to file")), QString(),
                                                          "PEM format (*.pem);;OpenSSH format (*.pub)", &filter);
        if (!file.isEmpty() && !SaveFile(file.toStdString(), filter.startsWith("OpenSSH")))
            MyWin().ShowError(Tr("Entered key is not a valid key. Saving key aborted."));
    });
}

void TfrSSHKeyEdit::SetLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines)
        text << Q(line);
    memo_->setPlainText(text.join('\n'));
}

// Blank lines are dropped, but the kept ones are not trimmed. The text "a", an empty line, then "
// b" gives two lines, "a" and " b".
std::vector<std::string> TfrSSHKeyEdit::Lines() const {
    std::vector<std::string> lines;
    for (const QString& line : memo_->toPlainText().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

bool TfrSSHKeyEdit::OpenFile(const std::string& file) {
    try {
        const Bytes data = ReadFile(Path(file));
        // Parsing comes before SetLines, so a file that fails to parse throws first and the text
        // already in the editor stays as it was.
        SetLines(TSFTPPartner::SSHKeyToStringList(SshKey::ParsePublic(std::string(data.begin(), data.end()))));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrSSHKeyEdit::SaveFile(const std::string& file, bool openSshForm) {
    std::string text;
    try {
        // The key is parsed and exported before the file is opened, so invalid text returns false
        // without touching an existing file.
        const SshKey key = SshKey::ParsePublic(memo_->toPlainText().toStdString());
        text = openSshForm ? key.ExportPublicLine() : key.ExportPublicRfc4716();
    } catch (const std::exception&) {
        return false;
    }
    // The exported text is split and joined again so that each line, including the last, ends in
    // CR LF whatever line ends the export used.
    std::string crlf;
    for (const std::string& line : SplitLines(text))
        crlf += line + "\r\n";
    // Binary mode matters on Windows, where text mode would turn each CR LF into CR CR LF.
    std::ofstream(file, std::ios::binary) << crlf;
    return true;
}

// The text is returned as typed, without being parsed. OK on an empty editor gives an empty
// vector, which callers must tell apart from the nullopt of Cancel.
std::optional<std::vector<std::string>> EditSSHKey(QWidget* parent, const std::string& title,
                                                   const std::vector<std::string>& lines) {
    QDialog dialog(parent);
    dialog.setWindowTitle(Q(title));
    dialog.resize(500, 300);
    auto* layout = new QVBoxLayout(&dialog);
    auto* frame = new TfrSSHKeyEdit;
    frame->SetLines(lines);
    layout->addWidget(frame, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read while the dialog still exists: the layout made the frame its child, so the frame is
    // destroyed with it on return.
    return frame->Lines();
}

} // namespace qx5
