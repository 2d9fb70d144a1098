/*
 * Paints the strip that names a page: Show sets text, icon, tint and visibility together, and
 * MarkModified later changes just the text and tint.
 */
#include "gui/main/caption_panel.h"

#include "gui/widgets/qt_text.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

namespace qx5 {
namespace {

/// A page as it is stored, and one with changes not yet saved.
const QColor kCaptionSaved(219, 235, 253);
const QColor kCaptionModified(252, 255, 136);

} // namespace

CaptionPanel::CaptionPanel() : icon_(new QLabel), text_(new QLabel) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(icon_);
    layout->addWidget(text_, 1);
    QFont font = text_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    text_->setFont(font);
    // A name with tags in it is shown literally instead of being taken for rich text.
    text_->setTextFormat(Qt::PlainText);
    // A child widget fills itself with its palette's Window colour only when this is set; the
    // tints depend on it.
    setAutoFillBackground(true);
    hide();
}

void CaptionPanel::Show(const std::string& text, const QIcon& icon, bool visible) {
    text_->setText(Q(text));
    icon_->setPixmap(icon.pixmap(24, 24));
    QPalette colours = palette();
    // Resets the tint, so a page chosen after a modified one does not start out yellow.
    colours.setColor(QPalette::Window, kCaptionSaved);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setVisible(visible);
}

void CaptionPanel::MarkModified(const std::string& text, bool modified) {
    text_->setText(Q(text));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, modified ? kCaptionModified : kCaptionSaved);
    setPalette(colours);
}

} // namespace qx5
