#pragma once

#include "platform/system/service_controller.h"

#include <optional>
#include <string>

namespace qx5 {

/// Which instance of the main program holds the data root.
enum class MainProgramState {
    None,
    Desktop, ///< an operator's start, with or without a window
    Service, ///< the service instance
};

/// What runs of the main program and its companions on this data root.
class RunningPrograms {
public:
    MainProgramState IsMainProgramRunning() const;
    /// The process id of the main program on this data root, if one runs.
    std::optional<int> MainProgramId() const;
    /// The text that asks the operator to close the companion programs, or to stop the service; none when nothing is
    /// in the way.
    std::optional<std::string> CloseRunningPrograms() const;

private:
    ServiceController service_{"QX5Serv"};
};

} // namespace qx5
