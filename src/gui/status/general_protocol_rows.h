#pragma once

#include "common/events/event_data.h"
#include "gui/status/status_rows.h"

#include <string>

namespace qx5 {

/// The rows below "General messages" of the transfer protocol: what belongs to no job, such as the listeners' states,
/// the interface's errors and the calls that never became a job. Only events of this run show; those of earlier runs,
/// which the replay brings, make no rows.
class GeneralProtocolRows {
public:
    explicit GeneralProtocolRows(StatusRows& rows) : rows_(rows) {}

    /// A message of an event at `at`, with `image` as its mark.
    void Add(DateTime at, const std::string& caption, const std::string& info, int span, Ico image = Ico::none);
    void ListenStateChanged(DateTime at, const ListenStateInfo& listener);
    void InterfaceError(DateTime at, const InterfaceErrorInfo& error);

private:
    StatusRows& rows_;
};

} // namespace qx5
