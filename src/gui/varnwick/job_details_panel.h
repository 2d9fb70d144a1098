#pragma once

#include "gui/widgets/tree_list_model.h"
#include "gui/widgets/tree_list_view.h"
#include "transferlog/analysis/job_details.h"
#include "transferlog/analysis/log_reader.h"

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qx5 {

/// The details of the selected job: its files and events as a tree, to be printed or saved as text.
class JobDetailsPanel {
public:
    /// `partnerName` names a partner by its key code; `selectJob` follows a row's link to another job.
    JobDetailsPanel(analysis::TLoadedProtocol& protocol, std::function<std::string(const std::string&)> partnerName,
                    std::function<void(TGPID)> selectJob);

    TreeListView& View() { return view_; }
    TreeListModel& Model() { return model_; }
    /// Shows the details of `job`; gives whether there are any.
    bool Show(std::optional<TGPID> job, bool sysWatchInfo);
    void Clear();
    void Print(std::optional<TGPID> job, bool sysWatchInfo) const;
    void Save(QWidget& parent, std::optional<TGPID> job, bool sysWatchInfo) const;
    void Retranslate();

private:
    std::vector<analysis::TDetailRow> Rows(std::optional<TGPID> job, bool sysWatchInfo) const;
    void AddRows(TreeRow& parent, const std::vector<analysis::TDetailRow>& rows);

    analysis::TLoadedProtocol& protocol_;
    std::function<std::string(const std::string&)> partnerName_;
    std::function<void(TGPID)> selectJob_;
    TreeListModel model_;
    TreeListView view_;
};

} // namespace qx5
