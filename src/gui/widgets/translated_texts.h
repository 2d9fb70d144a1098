#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;

namespace qx5 {

/// The fixed texts of a screen, made so that they follow a change of language: each widget keeps the English text it
/// was made with and shows its translation again on `Retranslate`.
class TranslatedTexts {
public:
    QLabel* Label(const char* text);
    QGroupBox* Group(const char* text);
    /// The caption of an action, a menu or a button that exists already.
    QAction* Caption(QAction* action, const char* text);
    QMenu* Caption(QMenu* menu, const char* text);
    QAbstractButton* Caption(QAbstractButton* button, const char* text);
    /// The tool tip of a widget.
    void Tip(QWidget* widget, const char* text);
    void Retranslate() const;

private:
    enum class Part { text, tip };
    struct Text {
        QPointer<QObject> object;
        const char* text;
        Part part;
    };
    void Add(QObject* object, const char* text, Part part);
    static void Show(QObject& object, const char* text, Part part);

    std::vector<Text> texts_;
};

} // namespace qx5
