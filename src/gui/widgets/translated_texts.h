#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QGroupBox;
class QLabel;

namespace qx5 {

/// The fixed texts of a screen, made so that they follow a change of language: each widget keeps the English text it
/// was made with and shows its translation again on `Retranslate`.
class TranslatedTexts {
public:
    QLabel* Label(const char* text);
    QGroupBox* Group(const char* text);
    void Retranslate() const;

private:
    struct Text {
        QPointer<QWidget> widget;
        const char* text;
    };
    static void Show(QWidget& widget, const char* text);

    std::vector<Text> texts_;
};

} // namespace qx5
