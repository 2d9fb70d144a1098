/*
 * Records widgets, actions and menus with their untranslated texts, and shows the translation at
 * once and again on request. Additions and retranslation end in the same function, which picks the
 * setter by the object's runtime type.
 */
#include "gui/widgets/translated_texts.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace qx5 {

QLabel* TranslatedTexts::Label(const char* text) {
    // Made without a parent, so it is the caller's until a layout or a parent takes it.
    auto* label = new QLabel;
    Add(label, text, Part::text);
    return label;
}

QGroupBox* TranslatedTexts::Group(const char* text) {
    auto* group = new QGroupBox;
    Add(group, text, Part::text);
    return group;
}

QAction* TranslatedTexts::Caption(QAction* action, const char* text) {
    Add(action, text, Part::text);
    return action;
}

QMenu* TranslatedTexts::Caption(QMenu* menu, const char* text) {
    Add(menu, text, Part::text);
    return menu;
}

QAbstractButton* TranslatedTexts::Caption(QAbstractButton* button, const char* text) {
    Add(button, text, Part::text);
    return button;
}

void TranslatedTexts::Tip(QWidget* widget, const char* text) {
    Add(widget, text, Part::tip);
}

void TranslatedTexts::Retranslate() const {
    // The entry of a deleted object stays in the list; its pointer has turned null and it is
    // skipped.
    for (const Text& text : texts_)
        if (text.object)
            Show(*text.object, text.text, text.part);
}

void TranslatedTexts::Add(QObject* object, const char* text, Part part) {
    // Only the pointer to the text is stored, so the text must outlive this object, as a string
    // literal does.
    texts_.push_back({object, text, part});
    Show(*object, text, part);
}

void TranslatedTexts::Show(QObject& object, const char* text, Part part) {
    const QString shown = Q(Tr(text));
    if (part == Part::tip) {
        if (auto* widget = qobject_cast<QWidget*>(&object))
            widget->setToolTip(shown);
    } else if (auto* label = qobject_cast<QLabel*>(&object)) {
        label->setText(shown);
    } else if (auto* group = qobject_cast<QGroupBox*>(&object)) {
        group->setTitle(shown);
    } else if (auto* action = qobject_cast<QAction*>(&object)) {
        action->setText(shown);
    } else if (auto* menu = qobject_cast<QMenu*>(&object)) {
        menu->setTitle(shown);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
        button->setText(shown);
    }
}

} // namespace qx5
