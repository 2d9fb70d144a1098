#pragma once

#include "platform/date_time.h"
#include "platform/stream.h"

#include <vector>

namespace qx5 {

class IConnection;

/// What travels between a screen and an engine-side module, as a call or as an event. The two sides agree on what
/// the slots mean for each `cmd`. A copy owns its data, but not `stream` and `connection`.
class TSimpleParams {
public:
    TSimpleParams() = default;
    TSimpleParams(int moduleNumber, int command) : module(moduleNumber), cmd(command) {}

    /// A slot that was never set is 0, or empty.
    std::int64_t GetIntParam(std::size_t index) const { return index < ints_.size() ? ints_[index] : 0; }
    std::string GetStrsParams(std::size_t index) const { return index < strs_.size() ? strs_[index] : ""; }
    void SetIntParam(std::size_t index, std::int64_t value);
    void SetStrsParams(std::size_t index, std::string value);

    /// The single string; with indexed ones, the only one, or all of them quoted and joined by commas.
    std::string GetStrParam() const;
    /// Discards the indexed strings.
    void SetStrParam(std::string value);

    /// Keeps the module, the command and the connection.
    void Clear();

    int module = 0;
    int cmd = 0;
    Bytes param;
    DateTime timeStamp;
    Stream* stream = nullptr;          ///< the caller's, for a file transfer
    IConnection* connection = nullptr; ///< the caller's, while a module's function runs

private:
    std::vector<std::int64_t> ints_;
    std::string single_;
    std::vector<std::string> strs_;
};

} // namespace qx5
