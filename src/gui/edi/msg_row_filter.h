#pragma once

#include "gui/edi/msg_list_model.h"

#include <functional>
#include <string>

namespace qx5 {

class MsgFilterBar;

/// Applies the filter bar's choice to the rows of the page "EDI messages": those of the box or archive month looked
/// at, and those of the other model, which share nothing with it. A content filter reads each message of the view
/// from the archive; that runs aside, and the operator may cancel it.
class MsgRowFilter {
public:
    /// Runs `work` aside behind a progress box that says `text`; false when it was cancelled.
    using Background = std::function<bool(const std::string& text, const std::function<void()>& work,
                                          const std::function<void()>& cancel)>;

    MsgRowFilter(const MsgFilterBar& bar, MsgListModel& boxes, MsgListModel& archive, Background background);

    /// Whether an entry's row shows in `viewMode`, its content read from the archive if need be.
    bool Passes(const MsgSnapshot& entry, TEDIViewMode viewMode) const;
    /// Shows the rows of both models that pass in `viewMode`. A cancelled content search drops the content filter
    /// (`dropContentFilter`) and shows every row that passes the rest.
    void Apply(TEDIViewMode viewMode, const std::function<void()>& dropContentFilter);

private:
    const MsgFilterBar& bar_;
    MsgListModel& boxes_;
    MsgListModel& archive_;
    Background background_;
};

} // namespace qx5
