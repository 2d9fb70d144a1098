#include "gui/widgets/wizard_caption.h"

#include "gui/widgets/qt_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {

WizardCaption::WizardCaption(Ico picture, QWidget* parent)
    : QWidget(parent), title_(new QLabel), description_(new QLabel) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel;
    icon->setPixmap(Icon(picture).pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignTop);
    texts_ = new QVBoxLayout;
    auto* texts = texts_;
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    description_->setWordWrap(true);
    for (QLabel* label : {title_, description_})
        label->setTextFormat(Qt::PlainText);
    texts->addWidget(title_);
    texts->addWidget(description_);
    layout->addLayout(texts, 1);
}

void WizardCaption::Describe(const std::string& title, const std::string& description) {
    title_->setText(Q(title));
    description_->setText(Q(description));
    // A longer text needs more lines, not more width, which the label's size hints do not tell the wizard's layout:
    // the inner layout would answer the height of the step before from its cache, and the wizard would cut the text.
    texts_->invalidate();
    updateGeometry();
    if (QWidget* wizard = parentWidget(); wizard && wizard->layout())
        wizard->layout()->activate();
}

} // namespace qx5
