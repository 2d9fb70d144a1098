#pragma once

#include "gui/options/option_sheets.h"

class QTableWidget;

namespace qx5 {

/// The global variables that scripts keep between runs, listed by name with their values. Saving writes only the
/// variables that were edited or added and deletes only those deleted here, so that what scripts store meanwhile is
/// kept.
class TfrOptScript final : public OptionPage {
public:
    enum class VariableType { integer, real, text };

    TfrOptScript();

    void BeforeShow(QToolBar& toolBar) override;

    /// False, after saying why, for a name that is taken or cannot be stored.
    bool AddVariable(const std::string& name, VariableType type);
    /// Asks, then deletes the variable of the current row.
    void DeleteCurrent();

    QTableWidget& Grid() const { return *grid_; }

protected:
    void Loaded() override;
    void Saved() override;

private:
    void AskForVariable();
    int RowOf(const std::string& name) const;

    QTableWidget* grid_;
    QAction* add_;
    QAction* delete_;
    std::map<std::string, std::string> edited_; ///< by upper-cased name: the name as shown
    std::vector<std::string> deleted_;
    bool loading_ = false;
};

/// The page below the EDI options, and its twin below the partner scripts' options.
OptionSheet EdiGlobalVarsOptionSheet();
OptionSheet EpsGlobalVarsOptionSheet();

} // namespace qx5
