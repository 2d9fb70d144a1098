#pragma once

#include "gui/options/option_sheets.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qx5 {

/// The page behind the tree's "Settings" node: each group of settings pages with the pages it holds, so that the
/// node leads somewhere. A click on a page's name opens that page.
class SettingsOverview final : public QWidget {
public:
    using Open = std::function<void(const OptionSheet&)>;

    explicit SettingsOverview(Open open, QWidget* parent = nullptr);

    /// Lists `nodes` afresh, in the tree's order and language.
    void Show(const std::vector<OptionSheets::Node>& nodes);

private:
    void AddGroup(const OptionSheets::Node& node);

    Open open_;
    QVBoxLayout* groups_;
};

} // namespace qx5
