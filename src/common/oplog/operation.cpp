#include "common/oplog/operation.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {

TSWOperation::TSWOperation(OperationPtr parent, std::string_view id, std::string_view uniqueId)
    : parent_(std::move(parent)), id_(id), idPath_(Format("%s%s|", parent_ ? parent_->idPath_ : "", uniqueId)),
      plainPath_(Format("%s%s|", parent_ ? parent_->plainPath_ : "", id)) {
    if (parent_) {
        const std::lock_guard lock(parent_->mutex_);
        keepLastError_ = parent_->keepLastError_;
    }
}

bool TSWOperation::IsWithin(const TSWOperation& other) const {
    return this == &other || (parent_ && parent_->IsWithin(other));
}

std::string TSWOperation::GetKeyCode() const {
    const std::lock_guard lock(mutex_);
    return keyCode_.empty() && parent_ ? parent_->GetKeyCode() : keyCode_;
}

void TSWOperation::SetKeyCode(std::string_view keyCode) {
    const std::lock_guard lock(mutex_);
    keyCode_ = keyCode;
}

TGPID TSWOperation::GetGPID() const {
    const TGPIDChain chain = GetGPIDChain();
    return chain.empty() ? 0 : chain.front();
}

TGPIDChain TSWOperation::GetGPIDChain() const {
    TGPIDChain chain;
    for (const TSWOperation* operation = this; operation; operation = operation->parent_.get()) {
        const std::lock_guard lock(operation->mutex_);
        chain.insert(chain.end(), operation->ownIds_.begin(), operation->ownIds_.end());
    }
    chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
    return chain;
}

void TSWOperation::SetGPID(TGPID id) {
    SetGPIDChain({id});
}

void TSWOperation::SetGPIDChain(TGPIDChain chain) {
    std::erase(chain, 0);
    const std::lock_guard lock(mutex_);
    ownIds_ = std::move(chain);
}

int TSWOperation::ErrorCount() const {
    const std::lock_guard lock(mutex_);
    return errorCount_;
}

void TSWOperation::SetKeepLastError(bool keep) {
    const std::lock_guard lock(mutex_);
    keepLastError_ = keep;
}

std::optional<TSWMessageData> TSWOperation::LastError() const {
    const std::lock_guard lock(mutex_);
    return lastError_;
}

void TSWOperation::NoteError(const TSWMessageData& message) {
    for (TSWOperation* operation = this; operation; operation = operation->parent_.get()) {
        const std::lock_guard lock(operation->mutex_);
        if (operation == this)
            ++errorCount_;
        if (operation->keepLastError_)
            operation->lastError_ = message;
    }
}

void TSWOperation::AddVar(const std::string& name, SettingValue value) {
    const std::lock_guard lock(mutex_);
    if (!vars_.emplace(name, std::move(value)).second)
        throw Exception(Format("Operation \"%s\" already has a variable \"%s\"", idPath_, name));
}

std::optional<SettingValue> TSWOperation::GetVar(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = vars_.find(name);
    return found == vars_.end() ? std::nullopt : std::optional(found->second);
}

bool TSWOperation::SetVar(const std::string& name, const SettingValue& value) {
    VarChangedHandler handler;
    {
        const std::lock_guard lock(mutex_);
        const auto found = vars_.find(name);
        if (found == vars_.end())
            return false;
        if (std::exchange(found->second, value) != value)
            handler = onVarChanged_;
    }
    if (handler)
        handler(name);
    return true;
}

void TSWOperation::SetOnVarChanged(VarChangedHandler handler) {
    const std::lock_guard lock(mutex_);
    onVarChanged_ = std::move(handler);
}

} // namespace qx5
