#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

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

/// A wizard dialog's frame: its caption across the top, and below it the pages over the button row.
inline void LayOutWizard(QDialog& wizard, QWidget& caption, QWidget& pages, QPushButton& back, QPushButton& next,
                         QPushButton& cancel) {
    auto* layout = new QVBoxLayout(&wizard);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(&caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 0);
    body->addWidget(&pages, 1);
    body->addLayout(WizardButtonRow(back, next, cancel));
    layout->addLayout(body, 1);
}

} // namespace qx5
