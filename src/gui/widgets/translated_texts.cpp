#include "gui/widgets/translated_texts.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QGroupBox>
#include <QLabel>

namespace qx5 {

QLabel* TranslatedTexts::Label(const char* text) {
    auto* label = new QLabel;
    texts_.push_back({label, text});
    Show(*label, text);
    return label;
}

QGroupBox* TranslatedTexts::Group(const char* text) {
    auto* group = new QGroupBox;
    texts_.push_back({group, text});
    Show(*group, text);
    return group;
}

void TranslatedTexts::Retranslate() const {
    for (const Text& text : texts_)
        if (text.widget)
            Show(*text.widget, text.text);
}

void TranslatedTexts::Show(QWidget& widget, const char* text) {
    if (auto* label = qobject_cast<QLabel*>(&widget))
        label->setText(Q(Tr(text)));
    else if (auto* group = qobject_cast<QGroupBox*>(&widget))
        group->setTitle(Q(Tr(text)));
}

} // namespace qx5
