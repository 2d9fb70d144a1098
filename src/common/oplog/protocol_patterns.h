#pragma once

#include <string_view>

namespace qx5 {

/// Says which operations' messages are copied into the transfer protocol. It is a service only in a program that
/// keeps one, so ask `FindService`.
class IProtocolPatterns {
public:
    virtual ~IProtocolPatterns() = default;
    /// Adding a pattern twice has no effect.
    virtual void AddPattern(std::string_view pattern) = 0;
    virtual void RemovePattern(std::string_view pattern) = 0;
};

} // namespace qx5
