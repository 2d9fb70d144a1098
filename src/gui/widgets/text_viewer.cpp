/*
 * A small text window with a tool bar for saving, printing, searching and replacing. The tool bar
 * actions ask the user for what they need and then call `Find`, `ReplaceAll`, the printer or the
 * file writer; `Find` and `ReplaceAll` ask nothing and can be called directly. Text goes in and
 * out as UTF-8, while the editor holds it as Qt text. The window's size is read from the user
 * settings on opening and written back on destruction.
 */
#include "gui/widgets/text_viewer.h"

#include "common/dialogs/my_windows.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/durable_file.h"
#include "platform/format.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr Setting<int> kMiniEditWidth{"GUI|Window|MiniEditWidth", 800, TSettingMode::smUser};
constexpr Setting<int> kMiniEditHeight{"GUI|Window|MiniEditHeight", 480, TSettingMode::smUser};

QTextDocument::FindFlags Flags(bool matchCase) {
    return matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
}

} // namespace

TextViewer::TextViewer(QWidget* parent) : QDialog(parent), editor_(new QPlainTextEdit), toolBar_(new QToolBar) {
    setWindowTitle(Q(Tr("Editor")));
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    save_ = toolBar_->addAction(Icon(Ico::save), Q(Tr("Save to file")), this, [this] { SaveToFile(); });
    print_ = toolBar_->addAction(Icon(Ico::print), Q(Tr("Print")), this, [this] { Print(); });
    print_->setShortcut(QKeySequence::Print);
    // Kept as a member because `SetReadOnly` hides it along with the two actions behind it.
    separator_ = toolBar_->addSeparator();
    search_ = toolBar_->addAction(Icon(Ico::search), Q(Tr("Search")), this, [this] { AskAndFind(); });
    search_->setShortcut(QKeySequence::Find);
    replace_ = toolBar_->addAction(Icon(Ico::replace), Q(Tr("Replace")), this, [this] { AskAndReplace(); });
    replace_->setShortcut(QKeySequence::Replace);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addWidget(editor_);
    resize(Settings().Get(kMiniEditWidth), Settings().Get(kMiniEditHeight));
}

TextViewer::~TextViewer() {
    // An exception that left the destructor would end the program, so a failed write of the
    // settings stops here.
    try {
        Settings().Write(
            {TSettingsManager::Change(kMiniEditWidth, width()), TSettingsManager::Change(kMiniEditHeight, height())});
    } catch (const std::exception&) {
        // The size is a convenience: it is not worth a message.
    }
}

// This also discards the undo history, so the user can't undo back to the text shown before.
void TextViewer::SetText(const std::string& text) {
    editor_->setPlainText(Q(text));
}

std::string TextViewer::Text() const {
    return editor_->toPlainText().toStdString();
}

// Saving and printing remain. A hidden action's shortcut is off too, so the search and replace
// keys do nothing while the text is read-only.
void TextViewer::SetReadOnly(bool readOnly) {
    editor_->setReadOnly(readOnly);
    for (QAction* action : {separator_, search_, replace_})
        action->setVisible(!readOnly);
}

// Searches from the cursor on, then once more from the top, so repeated calls go round the text.
// If the only match is the one already selected, the second pass finds it again and the result is
// still true. Without a match the cursor is left at the top.
bool TextViewer::Find(const std::string& text, bool matchCase) {
    if (editor_->find(Q(text), Flags(matchCase)))
        return true;
    QTextCursor top(editor_->document());
    editor_->setTextCursor(top);
    return editor_->find(Q(text), Flags(matchCase));
}

// Returns the number of replacements, which is 0 for an empty search text or a read-only editor.
int TextViewer::ReplaceAll(const std::string& text, const std::string& replacement, bool matchCase) {
    if (text.empty() || editor_->isReadOnly())
        return 0;
    int count = 0;
    QTextCursor cursor(editor_->document());
    // The edit block makes all replacements a single undo step.
    cursor.beginEditBlock();
    // Each search goes on behind the text just inserted, so a replacement that contains the search
    // text is not replaced again: "a" by "aa" turns "aba" into "aabaa" with a count of 2, where a
    // search from the start would never end.
    for (QTextCursor found = editor_->document()->find(Q(text), 0, Flags(matchCase)); !found.isNull();
         found = editor_->document()->find(Q(text), found, Flags(matchCase))) {
        found.insertText(Q(replacement));
        ++count;
    }
    cursor.endEditBlock();
    return count;
}

void TextViewer::AskAndFind() {
    bool accepted = false;
    const QString text = QInputDialog::getText(this, Q(Tr("Search")), Q(Tr("Search for:")), QLineEdit::Normal,
                                               editor_->textCursor().selectedText(), &accepted);
    // The beep means that nothing was found; a cancelled prompt or an empty text passes silently.
    if (accepted && !text.isEmpty() && !Find(text.toStdString(), false))
        QApplication::beep();
}

void TextViewer::AskAndReplace() {
    bool accepted = false;
    const QString text = QInputDialog::getText(this, Q(Tr("Replace")), Q(Tr("Search for:")), QLineEdit::Normal,
                                               editor_->textCursor().selectedText(), &accepted);
    if (!accepted || text.isEmpty())
        return;
    // An empty replacement is accepted and deletes the matches. Cancelling this second prompt
    // clears `accepted`, so nothing is changed.
    const QString replacement =
        QInputDialog::getText(this, Q(Tr("Replace")), Q(Tr("Replace with:")), QLineEdit::Normal, {}, &accepted);
    if (accepted && ReplaceAll(text.toStdString(), replacement.toStdString(), false) == 0)
        QApplication::beep();
}

void TextViewer::Print() {
    // `toPlainText` separates lines with '\n', so each line of the editor becomes one line of the
    // job, empty ones included.
    PrintJob job{.lines = SplitStrings(Text(), '\n'),
                 .withDialog = true,
                 .title = "Velmora Software !QX5 - " + windowTitle().toStdString()};
    try {
        PrintStrings(std::move(job));
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Printing has failed."), error.what());
    }
}

void TextViewer::SaveToFile() {
    const QString file =
        QFileDialog::getSaveFileName(this, Q(Tr("Save to file")), {}, Q(Tr("Text files (*.txt);;All files (*)")));
    // An empty name means that the file dialog was cancelled.
    if (file.isEmpty())
        return;
    try {
        const std::string text = Text();
        WriteFileDurably(file.toStdString(), text);
    } catch (const std::exception& error) {
        // The message names the chosen file and the exception gives the cause; the text is still
        // in the editor, so the user can try another place.
        MyWin().ShowError(Format(Tr("The file \"%s\" could not be written."), file.toStdString()), error.what());
    }
}

} // namespace qx5
