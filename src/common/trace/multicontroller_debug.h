#pragma once

#include "platform/file_stream.h"

#include <mutex>
#include <optional>

namespace qx5 {

/// The status trace of the ISDN controllers, "$LOG$\DebugController.txt", for any thread. It never throws: when the
/// file fails, the trace switches itself off.
class TMulticontrollerDebug {
public:
    void SetActive(bool on);
    void WriteStatus(std::string_view header, int controller, std::string_view details = {});

private:
    std::mutex mutex_;
    std::optional<TFileStreamEx> file_;
};

} // namespace qx5
