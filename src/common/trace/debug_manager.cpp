#include "common/trace/debug_manager.h"

#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "platform/files.h"
#include "platform/services.h"

namespace qx5 {
namespace {

constexpr std::string_view kTcpTrace = "$LOG$\\DebugTCPIP.txt";
constexpr std::string_view kTlsTrace = "$LOG$\\DebugTLS.txt";
constexpr std::string_view kIsdnTrace = "$LOG$\\DebugISDN.txt";
constexpr std::string_view kAs2Trace = "$LOG$\\DebugAS2.txt";

} // namespace

TDebugManager& DebugManager() {
    return Service<TDebugManager>();
}

void TDebugManager::OptionsChange(const TOdetCaps& options) {
    debug_ = options.debug;
    tlsHardcoreDebug_ = options.tlsHardcoreDebug;
}

std::unique_ptr<TraceFile> TDebugManager::Begin(std::string_view mergedFile, bool active) const {
    return active ? std::make_unique<TraceFile>(DirMan().Decode(mergedFile), mergeLock_) : nullptr;
}

ODbgTCPIP TDebugManager::GetTCPIPDebugger(bool enabled) const {
    return ODbgTCPIP(Begin(kTcpTrace, enabled && debug_));
}

ODbgTLS TDebugManager::GetTLSDebugger(bool enabled) const {
    return {Begin(kTlsTrace, enabled && (debug_ || tlsHardcoreDebug_)), tlsHardcoreDebug_};
}

ODbgISDN TDebugManager::GetISDNDebugger(bool enabled) const {
    return ODbgISDN(Begin(kIsdnTrace, enabled && debug_));
}

TAS2Debugger TDebugManager::GetAS2Debugger(bool enabled) const {
    return {Begin(kAs2Trace, enabled && Settings().Get(kAS2DebugEnabled)), false};
}

void TDebugManager::BackupProc(const std::function<void(const Path&)>& copy) const {
    const std::lock_guard lock(*mergeLock_);
    for (const std::string_view trace : {kTcpTrace, kTlsTrace, kIsdnTrace, kAs2Trace})
        if (const Path file = DirMan().Decode(trace); FileExists(file))
            copy(file);
}

} // namespace qx5
