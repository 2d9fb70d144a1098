/*
 * Shows the program's messages, option lists and password prompts as modal Qt dialogs and turns
 * what the user did back into the program's own result types. Each call builds its dialog, blocks
 * in a nested event loop until it closes and then reads the answer, so nothing is kept between
 * calls. A message box left without a choice gives the cautious answer, the two other dialogs an
 * empty optional.
 */
#include "gui/widgets/qt_dialog_back.h"

#include "common/product/version.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <map>

namespace qx5 {
namespace {

// Kept in step with `PixmapOf`, so that a message type looks alike in a message box and in an
// option dialog.
QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::Information;
    }
}

QStyle::StandardPixmap PixmapOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

// A result without an entry in the map makes `at` throw `std::out_of_range`, so a new kind of
// button needs its pair here before a message can use it.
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
    // By default Qt guesses the format, and a text that looks like HTML would be shown as markup.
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
    // Esc and the window's close button count as a click on this button, so they give the cautious
    // answer and not an arbitrary one.
    box.setEscapeButton(ButtonOf(CautiousAnswer(message.buttons)));
    box.exec();
    // The clicked button is traced back through the same mapping that added it: if Retry was
    // clicked, the loop returns `mrRetry` when it reaches that entry.
    for (const TModalResult button : message.buttons)
        if (box.clickedButton() == box.button(ButtonOf(button)))
            return button;
    return CautiousAnswer(message.buttons);
}

// Each option is a button of its own, one below the other, as wide as the longest: captions such as the names of
// message types are never cut, as they would be side by side in a message box.
std::optional<int> QtDialogBack::QueryOptions(const DialogMessage& message,
                                              const std::vector<TTaskDialogOption>& options) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("QueryOptions");
    dialog.setWindowTitle(Q(message.title.empty() ? std::string(kProductName) : message.title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(&dialog);
    // The style's own message box size keeps the icon as large as in `MessageDialog`.
    const int side = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(PixmapOf(message.type), nullptr, &dialog).pixmap(side, side));
    head->addWidget(icon, 0, Qt::AlignTop);
    // A choice without a text of its own would show only buttons: its title says what is being chosen.
    auto* text = new QLabel(Q(message.text.empty() ? message.title : message.text), &dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    head->addWidget(text, 1);
    layout->addLayout(head);
    // Stays empty unless an option is clicked, which tells a dismissed dialog from a choice of
    // value 0.
    std::optional<int> chosen;
    for (const TTaskDialogOption& option : options) {
        auto* button = new QCommandLinkButton(Q(option.caption), Q(option.hint), &dialog);
        // Capturing `chosen` and `dialog` by reference works because `exec` below returns before
        // either goes out of scope. The value is copied, as `option` is the loop's own reference.
        QObject::connect(button, &QAbstractButton::clicked, &dialog, [&chosen, &dialog, value = option.value] {
            chosen = value;
            dialog.accept();
        });
        layout->addWidget(button);
    }
    // Without this button the dialog can still be dismissed with Esc, and the result is empty then
    // too.
    if (message.buttons.contains(TModalResult::mrCancel)) {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
    }
    dialog.exec();
    return chosen;
}

std::optional<std::string> QtDialogBack::InputPassword(const std::string& caption, const std::string& prompt) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), Q(caption), Q(prompt), QLineEdit::Password, {}, &accepted);
    // The flag, not the text, decides: an empty password confirmed with OK is returned as an empty
    // string, a cancelled prompt as no value.
    if (!accepted)
        return std::nullopt;
    return text.toStdString();
}

} // namespace qx5
