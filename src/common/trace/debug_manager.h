#pragma once

#include "common/trace/trace_writers.h"
#include "common/transfer/transport.h"

#include <atomic>
#include <functional>

namespace qx5 {

/// Hands out the trace writers, for any thread. Their texts end up in "DebugTCPIP.txt", "DebugTLS.txt",
/// "DebugISDN.txt" and "DebugAS2.txt" in $LOG$.
/// A writer is active when its switch was on as it was made.
class TDebugManager {
public:
    /// Takes the switches of the OFTP traces.
    void OptionsChange(const TOdetCaps& options);

    ODbgTCPIP GetTCPIPDebugger(bool enabled = true) const;
    ODbgTLS GetTLSDebugger(bool enabled = true) const;
    ODbgISDN GetISDNDebugger(bool enabled = true) const;
    /// Its switch is `kAS2DebugEnabled`.
    TAS2Debugger GetAS2Debugger(bool enabled = true) const;

    /// Calls `copy` for each merged trace that exists, while nothing is appended to them.
    void BackupProc(const std::function<void(const Path&)>& copy) const;

private:
    std::unique_ptr<TraceFile> Begin(std::string_view mergedFile, bool active) const;

    std::atomic<bool> debug_ = false;
    std::atomic<bool> tlsHardcoreDebug_ = false;
    const std::shared_ptr<std::mutex> mergeLock_ = std::make_shared<std::mutex>();
};

TDebugManager& DebugManager();

} // namespace qx5
