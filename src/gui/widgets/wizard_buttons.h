#pragma once

#include <QHBoxLayout>
#include <QPushButton>

namespace qx5 {

/// The row at the foot of a wizard: Back, Next and Cancel at the right, Next the default button.
inline QHBoxLayout* WizardButtonRow(QPushButton& back, QPushButton& next, QPushButton& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(&back);
    row->addWidget(&next);
    row->addWidget(&cancel);
    next.setDefault(true);
    return row;
}

} // namespace qx5
