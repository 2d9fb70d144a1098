/*
 * Holds the parts that the ENGPART dialogs share: button rows, profile loading, size-limited
 * memos, and the pairing of a record list with its edit fields. RecordFields converts between the
 * records' ANSI text and the widgets. RecordList knows the records only through its hooks and
 * keeps current_ as the index of the record in the fields. It stores that record before it shows
 * another, and resets current_ to -1 where the fields must not be written back.
 */
#include "gui/engpart/engpart_controls.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engpart/engpart_edit.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qx5 {

// The box is returned without a parent; the caller puts it into a layout of the dialog, which
// takes it over.
QDialogButtonBox* OkCancelButtons(QDialog& dialog, const char* cancelCaption) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr(cancelCaption)));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

bool LoadProfiles(const Path& partnerFile, engpart::Empfaenger& partner, engpart::Absender& own) {
    // Both begin as fresh records. After false they may be partly loaded and should not be used;
    // the error has already been shown.
    partner = engpart::Empfaenger::Create();
    own = engpart::Absender::Create();
    try {
        partner.LoadFromFile(partnerFile);
        own.LoadFromFile(engpart::OwnProfilePath());
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        return false;
    }
    return true;
}

QPushButton* NamedButton(const char* name, const char* caption) {
    auto* button = new QPushButton(Q(Tr(caption)));
    button->setObjectName(name);
    return button;
}

QListWidget* NamedList(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    return list;
}

QVBoxLayout* ListColumn(QListWidget* list, QPushButton* add, QPushButton* remove) {
    auto* column = new QVBoxLayout;
    column->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    return column;
}

// Gives an unnamed record a translated placeholder, so that its list row is not blank.
std::string NameLine(const AnsiString& name, const char* unnamed) {
    return name.empty() ? Tr(unnamed) : ToUtf8(name);
}

namespace {
// Dynamic property of the memo with the last text that was accepted. LimitLines restores it and
// SetMemoLines renews it.
constexpr const char* kAcceptedText = "acceptedText";
}

// Qt offers no such limit for this widget, so a change that does not fit is undone after the fact.
// The text present at the call counts as accepted, whatever its size.
void LimitLines(QPlainTextEdit& memo, int maxLines, int maxWidth) {
    memo.setProperty(kAcceptedText, memo.toPlainText());
    QObject::connect(&memo, &QPlainTextEdit::textChanged, &memo, [&memo, maxLines, maxWidth] {
        const QString text = memo.toPlainText();
        const QStringList lines = text.split('\n');
        // A trailing line break counts as one more, empty line: "a\n" splits into two.
        const bool fits = lines.size() <= maxLines && std::ranges::all_of(lines, [maxWidth](const QString& line) {
                              return line.size() <= maxWidth;
                          });
        const QString accepted = memo.property(kAcceptedText).toString();
        if (fits) {
            memo.setProperty(kAcceptedText, text);
            return;
        }
        // Steps back by the length of the rejected input: with 12 characters now, 10 accepted and
        // the cursor at 5, it returns to 3. The clamp below covers replaced selections, where the
        // difference can lead outside the text.
        const int cursor = memo.textCursor().position() - static_cast<int>(text.size() - accepted.size());
        // Without the blocker, restoring the text would call this handler again from within
        // itself.
        const QSignalBlocker quiet(memo);
        memo.setPlainText(accepted);
        QTextCursor at = memo.textCursor();
        at.setPosition(std::clamp(cursor, 0, static_cast<int>(accepted.size())));
        memo.setTextCursor(at);
    });
}

std::vector<AnsiString> MemoLines(const QPlainTextEdit& memo) {
    const QString text = memo.toPlainText();
    std::vector<AnsiString> lines;
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split('\n'))
        lines.push_back(ToAnsi(line.toStdString()));
    return lines;
}

void SetMemoLines(QPlainTextEdit& memo, std::span<const AnsiString> lines) {
    QStringList texts;
    for (const AnsiString& line : lines)
        texts << Q(ToUtf8(line));
    {
        const QSignalBlocker quiet(memo);
        memo.setPlainText(texts.join('\n'));
    }
    // The blocked signal kept the limit handler from seeing this text. Without this line, a
    // rejected edit would bring back the text of the record shown before.
    memo.setProperty(kAcceptedText, memo.toPlainText());
}

QLineEdit* RecordFields::Add(QFormLayout& form, const char* name, const char* caption, int maxLength,
                             const char* hint) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    // Also cuts longer text that is set from code, so an overlong value is shown shortened.
    edit->setMaxLength(maxLength);
    if (hint && *hint)
        edit->setToolTip(Q(hint));
    auto* label = new QLabel(Q(Tr(caption)));
    label->setBuddy(edit);
    form.addRow(label, edit);
    // The position in edits_ is the index that Text and SetText take, so the order of the Add
    // calls matters.
    edits_.push_back(edit);
    labels_.push_back(label);
    return edit;
}

void RecordFields::Clear() {
    // Counts by show_ but writes through edits_, so show_ must not be the longer of the two.
    for (std::size_t i = 0; i < show_.size(); ++i)
        SetText(i, {});
}

void RecordFields::SetEnabled(bool enabled) {
    for (QLineEdit* edit : edits_)
        edit->setEnabled(enabled);
    for (QLabel* label : labels_)
        label->setEnabled(enabled);
}

AnsiString RecordFields::TextOf(const QLineEdit& edit) {
    return ToAnsi(edit.text().toStdString());
}

void RecordFields::SetTextOf(QLineEdit& edit, AnsiView text) {
    // Showing a record is no edit: the name fields' renaming waits for the operator.
    const QSignalBlocker quiet(edit);
    edit.setText(Q(ToUtf8(text)));
}

void RecordFields::SetText(std::size_t index, const AnsiString& text) {
    SetTextOf(*edits_[index], text);
}

AnsiString RecordFields::Text(std::size_t index) const {
    return TextOf(*edits_[index]);
}

// The widgets are held by reference and must outlive this object.
RecordList::RecordList(QListWidget& list, QPushButton& add, QPushButton& remove, Hooks hooks)
    : list_(list), add_(add), remove_(remove), hooks_(std::move(hooks)) {
    connect(&list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            Select(row);
    });
    connect(&add_, &QPushButton::clicked, this, [this] { Add(); });
    connect(&remove_, &QPushButton::clicked, this, [this] { Remove(); });
}

void RecordList::Refill() {
    // Otherwise clearing and filling could change the current row and have Select store the fields
    // in the middle of it. No row is current afterwards; the callers select one.
    const QSignalBlocker quiet(list_);
    list_.clear();
    for (std::size_t i = 0; i < hooks_.count(); ++i)
        list_.addItem(Q(hooks_.line(i)));
}

void RecordList::Reload() {
    // Makes Select(0) show the first record without first storing the fields, which may belong to
    // a record that is gone. Unsaved text is lost unless StoreCurrent ran before.
    current_ = -1;
    Refill();
    const bool any = hooks_.count() > 0;
    if (hooks_.enable)
        hooks_.enable(any);
    if (any)
        Select(0);
    UpdateButtons();
}

void RecordList::Clear() {
    const QSignalBlocker quiet(list_);
    list_.clear();
    current_ = -1;
}

void RecordList::StoreCurrent() {
    if (current_ >= 0 && static_cast<std::size_t>(current_) < hooks_.count())
        hooks_.store(static_cast<std::size_t>(current_));
}

void RecordList::ShowCurrent() {
    if (current_ < 0)
        return;
    // Filling the fields may trigger a Rename, which this flag turns away.
    copying_ = true;
    hooks_.show(static_cast<std::size_t>(current_));
    copying_ = false;
}

void RecordList::Select(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= hooks_.count())
        return;
    // Going from row 2 to row 0 stores 2, moves current_ and shows 0. Choosing the current row
    // again leaves unsaved text in the fields untouched.
    if (row != current_) {
        StoreCurrent();
        current_ = row;
        ShowCurrent();
    }
    const QSignalBlocker quiet(list_);
    list_.setCurrentRow(row);
}

void RecordList::Rename(const std::string& line) {
    if (copying_ || current_ < 0 || current_ >= list_.count())
        return;
    list_.item(current_)->setText(Q(line));
}

void RecordList::SetAddAllowed(bool allowed) {
    addAllowed_ = allowed;
    UpdateButtons();
}

void RecordList::SetRemoveAllowed(bool allowed) {
    removeAllowed_ = allowed;
    UpdateButtons();
}

// The last record cannot be removed; engpart::CanAdd decides whether there is room for another.
void RecordList::UpdateButtons() {
    const std::size_t count = hooks_.count();
    add_.setEnabled(addAllowed_ && engpart::CanAdd(count));
    remove_.setEnabled(removeAllowed_ && count > 1);
}

void RecordList::Add() {
    // Refill takes its lines from the records, so the text in the fields must be in them first.
    StoreCurrent();
    if (!hooks_.add())
        return;
    // The fields are stored already, so Select shall just show the new record, which is expected
    // at the end.
    current_ = -1;
    Refill();
    if (hooks_.enable)
        hooks_.enable(true);
    Select(static_cast<int>(hooks_.count()) - 1);
    UpdateButtons();
    if (hooks_.nameField)
        hooks_.nameField->setFocus();
}

void RecordList::Remove() {
    if (current_ < 0 || hooks_.count() <= 1 || list_.currentRow() < 0)
        return;
    // The fields are not stored, as their record is going. With three records, removing index 1
    // moves the last one there; Reload resets current_ before selecting, so the removed text does
    // not overwrite it.
    if (!hooks_.remove(static_cast<std::size_t>(current_)))
        return;
    Reload();
}

} // namespace qx5
