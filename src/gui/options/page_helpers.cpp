#include "gui/options/page_helpers.h"

#include "common/folders/dir_manager.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>

namespace qx5 {
namespace {

/// Keeps a button enabled only while the box it serves is.
class EnabledWith final : public QObject {
public:
    EnabledWith(QWidget& box, QWidget& button) : QObject(&button), button_(button) {
        box.installEventFilter(this);
        button_.setEnabled(box.isEnabled());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            button_.setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        return false;
    }

private:
    QWidget& button_;
};

} // namespace

QHBoxLayout* FolderRow(QWidget& owner, QLineEdit& edit, const std::string& title,
                       const std::function<void()>& changed) {
    auto* row = new QHBoxLayout;
    row->addWidget(&edit, 1);
    if (!edit.completer()) {
        // Existing folders are suggested while typing.
        auto* completer = new QCompleter(&edit);
        auto* folders = new QFileSystemModel(completer);
        folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        folders->setRootPath(QString());
        completer->setModel(folders);
        edit.setCompleter(completer);
    }
    auto* browse = new QPushButton(Q(Tr("Browse...")));
    QObject::connect(browse, &QPushButton::clicked, &owner, [&owner, &edit, title, changed] {
        const std::string text = edit.text().toStdString();
        const Path start = text.empty() ? Path() : DirMan().Decode(text);
        const QString chosen = QFileDialog::getExistingDirectory(
            &owner, Q(title), !start.empty() && DirectoryExists(start) ? Q(start.string()) : QString());
        if (!chosen.isEmpty()) {
            edit.setText(chosen);
            changed();
        }
    });
    new EnabledWith(edit, *browse);
    row->addWidget(browse);
    return row;
}

} // namespace qx5
