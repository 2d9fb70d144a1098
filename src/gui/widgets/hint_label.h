#pragma once

#include "gui/widgets/qt_text.h"

#include <QLabel>

#include <string>

namespace qx5 {

/// A page's explanation: plain text, wrapped to the width of the page.
inline QLabel* HintLabel(const std::string& text) {
    auto* label = new QLabel(Q(text));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace qx5
