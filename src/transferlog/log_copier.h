#pragma once

#include "common/oplog/protocol_patterns.h"
#include "common/oplog/sys_watch.h"

#include <map>

namespace qx5 {

/// Copies a part of the operation log into the transfer protocol: every error, and the ordinary messages of the
/// operations that match a pattern. Patterns are changed on the main thread.
class TSysWatchQXProtocol final : public IProtocolPatterns {
public:
    TSysWatchQXProtocol();

    void AddPattern(std::string_view pattern) override;
    void RemovePattern(std::string_view pattern) override { patterns_.erase(std::string(pattern)); }

private:
    Subscription errors_;
    std::map<std::string, Subscription> patterns_;
};

IProtocolPatterns& SWQXProt();

} // namespace qx5
