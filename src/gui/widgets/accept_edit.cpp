/*
 * Splits a pattern into a label for the fixed text before the first "#" and a line edit for the
 * free positions. What the operator types goes through Edited, which puts it in upper case and
 * hands the surplus to the next box of a chain. Text set from code bypasses Edited, so SetFreeText
 * does its own fitting and upper-casing. Enter, leaving the line edit and AcceptAnyActive all end
 * in onAccept, which may be unset.
 */
#include "gui/widgets/accept_edit.h"

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QStyle>

namespace qx5 {

TAcceptEdit::TAcceptEdit(std::string_view pattern, QWidget* parent)
    : QWidget(parent), fixed_(new QLabel), edit_(new QLineEdit),
      width_(static_cast<int>(std::ranges::count(pattern, '#'))) {
    // For "AB###" free is 2: the label shows "AB" and width_ is 3.
    const std::size_t free = pattern.find('#');
    fixed_->setText(Q(std::string(pattern.substr(0, free))));
    fixed_->setVisible(free > 0 && free != std::string_view::npos);
    edit_->setMaxLength(width_);
    const QString odetteChars = QRegularExpression::escape(Q(std::string(kOdetteChars)));
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[" + odetteChars + "]*"), edit_));
    edit_->setFont(QFont("monospace"));
    // Room for every position and the cursor, besides the frame and the margins of the box itself.
    const int frame = edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit_);
    constexpr int kTextMargins = 4; // a line edit's own, left and right
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QString(width_ + 1, 'W')) + 2 * frame + kTextMargins);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(fixed_);
    layout->addWidget(edit_, 1);
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { Edited(text); });
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        if (onAccept)
            onAccept();
    });
}

TAcceptEdit::~TAcceptEdit() {
    // The box loses the focus as it goes, when it is too late to confirm it.
    QObject::disconnect(edit_, nullptr, this, nullptr);
}

AnsiString TAcceptEdit::FreeText() const {
    return FitString(ToAnsi(edit_->text().toStdString()), width_);
}

AnsiString TAcceptEdit::Text() const {
    return ToAnsi(fixed_->text().toStdString()) + FreeText();
}

void TAcceptEdit::SetFreeText(AnsiView text) {
    // Trailing blanks go again, or they would use up the maximum length and leave no room to type.
    const AnsiString fitted = TrimRight(FitString(AnsiString(text), width_));
    edit_->setText(Q(ToUtf8(UpperCase(fitted))));
}

void TAcceptEdit::SetText(AnsiView text) {
    const std::size_t fixed = static_cast<std::size_t>(fixed_->text().size());
    SetFreeText(text.size() > fixed ? text.substr(fixed) : AnsiView());
}

void TAcceptEdit::SetNext(TAcceptEdit* next) {
    next_ = next;
    // Longer input is taken in and passed on.
    edit_->setMaxLength(next ? 64 : width_);
}

void TAcceptEdit::Edited(const QString& text) {
    const int cursor = edit_->cursorPosition();
    const QString upper = text.toUpper();
    if (upper.size() <= width_) {
        // setText puts the cursor at the end, so the text is replaced only when the case changed,
        // and the cursor is put back.
        if (upper != text) {
            edit_->setText(upper);
            edit_->setCursorPosition(cursor);
        }
        return;
    }
    edit_->setText(upper.left(width_));
    if (!next_)
        return;
    // With width 3, "abcde" leaves "ABC" here and "DE" in the next box, replacing what stood
    // there. setText does not emit textEdited, so Edited is called by hand to carry a surplus
    // further down the chain.
    next_->edit_->setText(upper.mid(width_));
    next_->Edited(next_->edit_->text());
    next_->edit_->setFocus();
}

void TAcceptEdit::AcceptAnyActive() {
    // The focus lies in the inner line edit, so the search climbs from there to the box around it.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (auto* box = dynamic_cast<TAcceptEdit*>(widget)) {
            if (box->onAccept)
                box->onAccept();
            return;
        }
}

} // namespace qx5
