#pragma once

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"

#include "platform/format.h"

#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>

// What the files of the OFTP partner form share: the step between the stored Windows-1252 texts and the boxes.

namespace qx5 {

inline QLineEdit* LimitedEdit(int maxLength) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(maxLength);
    return edit;
}

inline QString QA(const AnsiString& text) {
    return Q(ToUtf8(text));
}

inline std::string S(const QLineEdit& box) {
    return box.text().toStdString();
}

inline AnsiString A(const QLineEdit& box) {
    return ToAnsi(box.text().toStdString());
}

/// A number box that names its range in its hint.
inline QSpinBox* SpinBox(int minimum, int maximum) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setToolTip(Q(Format(Tr("Range: %d up to %d"), minimum, maximum)));
    return box;
}

/// Fills a box whose limit the stored text may exceed: opening and saving must not cut it.
inline void SetKeepingLimit(QLineEdit& box, const QString& text, int limit) {
    box.setMaxLength(std::max(limit, static_cast<int>(text.size())));
    box.setText(text);
}

} // namespace qx5
