#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "platform/ansi_string.h"

#include <QObject>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces that the ENGPART profile dialogs share: edit fields bound to the text fields of a record, and a record list
// with its Add and Remove buttons.

namespace qx5 {

/// The dialog's OK and Cancel buttons, named "OKBtn" and "CancelBtn"; Cancel may be captioned otherwise.
QDialogButtonBox* OkCancelButtons(QDialog& dialog, const char* cancelCaption = "Cancel");

/// Loads a partner's profile and the own one, fresh defaults for a missing file. False, with the operator told, when
/// either is there but cannot be used.
bool LoadProfiles(const Path& partnerFile, engpart::Empfaenger& partner, engpart::Absender& own);

/// A button or list under its control name; the caption is translated.
QPushButton* NamedButton(const char* name, const char* caption);
QListWidget* NamedList(const char* name);
/// A list with its two buttons below it, as the left column of a page.
QVBoxLayout* ListColumn(QListWidget* list, QPushButton* add, QPushButton* remove);
/// The line of a record in its list: its name, or what a new one is called until it has one.
std::string NameLine(const AnsiString& name, const char* unnamed);

/// Keeps the memo to `maxLines` lines of `maxWidth` characters: an edit that goes past either is refused.
void LimitLines(QPlainTextEdit& memo, int maxLines, int maxWidth);
/// The memo's lines; an empty memo has none.
std::vector<AnsiString> MemoLines(const QPlainTextEdit& memo);
/// Shows the lines without counting as an edit.
void SetMemoLines(QPlainTextEdit& memo, std::span<const AnsiString> lines);

/// An edit field of a record: its control name, caption, the record field, its width in characters and its hint
/// (the sheet line the field fills; "M" marks those the sheet needs).
template <typename Record>
struct FieldRow {
    const char* name;
    const char* caption;
    AnsiString Record::*field;
    int maxLength;
    const char* hint;
};

/// The edit fields of one record kind, laid out as a form.
class RecordFields {
public:
    /// Adds a field with its caption to `form`; the caption is translated.
    QLineEdit* Add(QFormLayout& form, const char* name, const char* caption, int maxLength, const char* hint);

    template <typename Record>
    void Build(QFormLayout& form, std::span<const FieldRow<Record>> rows) {
        for (const FieldRow<Record>& row : rows) {
            Add(form, row.name, row.caption, row.maxLength, row.hint);
            show_.push_back([field = row.field](const void* record) -> const AnsiString& {
                return static_cast<const Record*>(record)->*field;
            });
            store_.push_back(
                [field = row.field](void* record) -> AnsiString& { return static_cast<Record*>(record)->*field; });
        }
    }
    template <typename Record>
    void Show(const Record& record) {
        for (std::size_t i = 0; i < show_.size(); ++i)
            SetText(i, show_[i](&record));
    }
    template <typename Record>
    void Store(Record& record) const {
        for (std::size_t i = 0; i < store_.size(); ++i)
            store_[i](&record) = Text(i);
    }
    /// Empties the fields bound to a record.
    void Clear();
    /// Enables or disables every field and caption.
    void SetEnabled(bool enabled);
    QLineEdit& Edit(std::size_t index) const { return *edits_.at(index); }
    QLabel& Caption(std::size_t index) const { return *labels_.at(index); }

    /// The text of an edit, for a record.
    static AnsiString TextOf(const QLineEdit& edit);
    static void SetTextOf(QLineEdit& edit, AnsiView text);

private:
    void SetText(std::size_t index, const AnsiString& text);
    AnsiString Text(std::size_t index) const;

    std::vector<QLineEdit*> edits_;
    std::vector<QLabel*> labels_;
    std::vector<std::function<const AnsiString&(const void*)>> show_;
    std::vector<std::function<AnsiString&(void*)>> store_;
};

/// A list of records with its Add and Remove buttons. It keeps which record is current and copies the screen into it
/// before another one is shown; the last record of a kind cannot be removed.
class RecordList : public QObject {
public:
    struct Hooks {
        std::function<std::size_t()> count;
        std::function<std::string(std::size_t)> line;
        /// Shows the record with that index.
        std::function<void(std::size_t)> show;
        /// Copies the screen into the record with that index.
        std::function<void(std::size_t)> store;
        /// Appends a record; false when none was added.
        std::function<bool()> add;
        /// Removes the record with that index; false when it stays.
        std::function<bool(std::size_t)> remove;
        /// Empties and disables the fields while the kind has no record.
        std::function<void(bool)> enable;
        /// Where the cursor goes after an addition.
        QWidget* nameField = nullptr;
    };

    RecordList(QListWidget& list, QPushButton& add, QPushButton& remove, Hooks hooks);

    /// Fills the list and shows its first record.
    void Reload();
    /// Empties the list; no record is current.
    void Clear();
    /// The index of the current record, or -1.
    int Current() const { return current_; }
    /// Copies the screen into the current record, if any.
    void StoreCurrent();
    /// Shows the current record again, after its data changed behind the screen.
    void ShowCurrent();
    /// Gives the current line that text, unless the record is just being shown.
    void Rename(const std::string& line);
    /// Whether a record is just being copied to the screen.
    bool Copying() const { return copying_; }
    /// Whether additions are possible at all (some kinds only allow them for some sheet versions).
    void SetAddAllowed(bool allowed);
    void SetRemoveAllowed(bool allowed);
    void UpdateButtons();

    void Select(int row);
    void Add();
    void Remove();

    QListWidget& List() const { return list_; }

private:
    void Refill();

    QListWidget& list_;
    QPushButton& add_;
    QPushButton& remove_;
    Hooks hooks_;
    int current_ = -1;
    bool copying_ = false;
    bool addAllowed_ = true;
    bool removeAllowed_ = true;
};

} // namespace qx5
