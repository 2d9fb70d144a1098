#pragma once

#include "gui/widgets/icons.h"

#include <QWidget>
#include <string>

class QLabel;
class QVBoxLayout;

namespace qx5 {

/// The band at the top of a wizard: its picture, the step's title in bold and the step's description, wrapped.
class WizardCaption final : public QWidget {
public:
    explicit WizardCaption(Ico picture, QWidget* parent = nullptr);

    void Describe(const std::string& title, const std::string& description);

    QLabel& Title() { return *title_; }
    QLabel& Description() { return *description_; }

private:
    QLabel* title_;
    QLabel* description_;
    QVBoxLayout* texts_;
};

} // namespace qx5
