#pragma once

#include "gui/options/message_type_tabs.h"
#include "gui/widgets/qt_text.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

namespace qx5 {

/// The base of the settings tabs of message types: a column of groups, and the pieces that the tabs share.
class EdiTab : public OptionPage {
public:
    explicit EdiTab(MessageTypeTab tab = {});

    const MessageTypeTab& Tab() const { return tab_; }

protected:
    /// A group appended to the column.
    QVBoxLayout& Group(const char* title);
    QCheckBox& Check(QVBoxLayout& group, const char* text);
    /// Opens the print rules of `section`; a confirmed dialog counts as a change. Disabled without printers
    /// when `needsPrinter`.
    QPushButton& PrinterButton(QVBoxLayout& group, const char* text, std::string section, bool needsPrinter);
    /// A choice of German and English stored by its first letter: "e" is English, anything else German. An unchanged
    /// choice keeps its stored spelling.
    void BindLanguage(QComboBox& box, std::string path, bool upperCase);
    /// The path "EDI|VDA|" + section + "|" + key.
    static std::string VdaKey(std::string_view section, std::string_view key);

private:
    MessageTypeTab tab_;
    QVBoxLayout* column_;
};

} // namespace qx5

class QLineEdit;

namespace qx5 {

/// A read-only edit that shows a list of partners by name, and a button that lets the operator check partners with
/// the EDI feature. The list itself is a comma text of key codes.
class PartnerListField final : public QWidget {
public:
    PartnerListField(QWidget* parent, std::string caption, std::string description);

    const std::string& KeyCodes() const { return keyCodes_; }
    /// Shows the names of the partners.
    void SetKeyCodes(std::string keyCodes);
    /// Shows a text in italics in the place of an empty list.
    void ShowEmpty(const std::string& text);
    QLineEdit& Edit() const { return *edit_; }

    /// After the operator has chosen partners.
    std::function<void()> onChosen;

private:
    void Choose();

    std::string caption_;
    std::string description_;
    std::string keyCodes_;
    QLineEdit* edit_;
};

} // namespace qx5
