#pragma once

#include "common/oplog/message_data.h"
#include "common/setting_value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qx5 {

class TSWOperation;
using OperationPtr = std::shared_ptr<TSWOperation>;

/// One activity in the operation log, for any thread. `SysWatch()` makes them.
class TSWOperation {
public:
    using VarChangedHandler = std::function<void(const std::string& name)>;

    /// `uniqueId` is `id`, numbered when a running sibling has that id.
    TSWOperation(OperationPtr parent, std::string_view id, std::string_view uniqueId);

    const std::string& GetID() const { return id_; }
    /// The ids from the root inwards, each followed by "|": "BASE|JOBLIST|". No two running operations share one.
    const std::string& GetIDPath() const { return idPath_; }
    /// The path without the numbers that make it unique.
    const std::string& PlainPath() const { return plainPath_; }
    /// Whether this is `other` or lies below it.
    bool IsWithin(const TSWOperation& other) const;

    /// The own key code, else the nearest ancestor's.
    std::string GetKeyCode() const;
    void SetKeyCode(std::string_view keyCode);

    /// The own process id, else the nearest ancestor's, else 0.
    TGPID GetGPID() const;
    TGPIDChain GetGPIDChain() const;
    /// 0 clears the own id.
    void SetGPID(TGPID id);
    /// Puts a whole chain in the place of the own id, to go on with what another thread began.
    void SetGPIDChain(TGPIDChain chain);

    /// The errors logged in this operation itself.
    int ErrorCount() const;
    /// From now on the last error, here or in an operation below, is kept for `LastError`.
    void SetKeepLastError(bool keep = true);
    std::optional<TSWMessageData> LastError() const;

    /// Throws when the operation has a variable of that name.
    void AddVar(const std::string& name, SettingValue value = {});
    /// None when there is no such variable.
    std::optional<SettingValue> GetVar(const std::string& name) const;
    /// Calls the change handler, on this thread, when the value is new. False when there is no such variable.
    bool SetVar(const std::string& name, const SettingValue& value);
    void SetOnVarChanged(VarChangedHandler handler);

private:
    friend class TSystemWatchEx;
    void NoteError(const TSWMessageData& message);

    const OperationPtr parent_;
    const std::string id_;
    const std::string idPath_;
    const std::string plainPath_;

    mutable std::mutex mutex_;
    std::string keyCode_;
    TGPIDChain ownIds_;
    int errorCount_ = 0;
    bool keepLastError_ = false;
    std::optional<TSWMessageData> lastError_;
    std::map<std::string, SettingValue> vars_;
    VarChangedHandler onVarChanged_;
};

} // namespace qx5
