#include "gui/widgets/qt_dialog_back.h"

#include "common/product/version.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <map>

namespace qx5 {
namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::Information;
    }
}

QMessageBox::StandardButton ButtonOf(TModalResult result) {
    static const std::map<TModalResult, QMessageBox::StandardButton> buttons{
        {TModalResult::mrOk, QMessageBox::Ok},         {TModalResult::mrCancel, QMessageBox::Cancel},
        {TModalResult::mrAbort, QMessageBox::Abort},   {TModalResult::mrRetry, QMessageBox::Retry},
        {TModalResult::mrIgnore, QMessageBox::Ignore}, {TModalResult::mrYes, QMessageBox::Yes},
        {TModalResult::mrNo, QMessageBox::No},         {TModalResult::mrClose, QMessageBox::Close},
    };
    return buttons.at(result);
}

/// A box with plain texts, the details on request.
void Prepare(QMessageBox& box, const DialogMessage& message) {
    box.setIcon(IconOf(message.type));
    box.setWindowTitle(Q(message.title.empty() ? std::string(kProductName) : message.title));
    box.setTextFormat(Qt::PlainText);
    box.setText(Q(message.text));
    if (!message.extendedText.empty())
        box.setDetailedText(Q(message.extendedText));
}

} // namespace

TModalResult QtDialogBack::MessageDialog(const DialogMessage& message) {
    QMessageBox box(QApplication::activeWindow());
    Prepare(box, message);
    for (const TModalResult button : message.buttons)
        box.addButton(ButtonOf(button));
    box.setEscapeButton(ButtonOf(CautiousAnswer(message.buttons)));
    box.exec();
    for (const TModalResult button : message.buttons)
        if (box.clickedButton() == box.button(ButtonOf(button)))
            return button;
    return CautiousAnswer(message.buttons);
}

std::optional<int> QtDialogBack::QueryOptions(const DialogMessage& message,
                                              const std::vector<TTaskDialogOption>& options) {
    QMessageBox box(QApplication::activeWindow());
    Prepare(box, message);
    // A choice without a text of its own would show only buttons: its title says what is being chosen.
    if (message.text.empty())
        box.setText(Q(message.title));
    std::vector<std::pair<QAbstractButton*, int>> choices;
    for (const TTaskDialogOption& option : options) {
        QPushButton* button = box.addButton(Q(option.caption), QMessageBox::AcceptRole);
        button->setToolTip(Q(option.hint));
        choices.emplace_back(button, option.value);
    }
    if (message.buttons.contains(TModalResult::mrCancel))
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    for (const auto& [button, value] : choices)
        if (box.clickedButton() == button)
            return value;
    return std::nullopt;
}

std::optional<std::string> QtDialogBack::InputPassword(const std::string& caption, const std::string& prompt) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(prompt), QLineEdit::Password, {}, &accepted);
    if (!accepted)
        return std::nullopt;
    return text.toStdString();
}

} // namespace qx5
