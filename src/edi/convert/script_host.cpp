#include "edi/convert/script_host.h"

#include "platform/file_descriptor.h"
#include "platform/services.h"

namespace qx5 {

ScriptHost::ScriptHost(std::stop_token quit, Milliseconds grace)
    : onQuit_(std::move(quit), [this, grace] {
          graceTimer_ = std::jthread([this, grace](const std::stop_token& ended) {
              SleepFor(grace, ended);
              StopScripts();
          });
      }) {}

std::shared_ptr<const script::Compilation> ScriptHost::Compiled(const std::string& key,
                                                                const std::function<script::Compilation()>& compile) {
    // Only edited scripts make the table grow, so starting afresh now and then is enough to bound it.
    constexpr std::size_t kMaxEntries = 4096;
    const std::lock_guard lock(mutex_);
    if (const auto found = compiled_.find(key); found != compiled_.end())
        return found->second;
    if (compiled_.size() == kMaxEntries)
        compiled_.clear();
    ++compileCount_;
    return compiled_.emplace(key, std::make_shared<script::Compilation>(compile())).first->second;
}

std::size_t ScriptHost::CompileCount() const {
    const std::lock_guard lock(mutex_);
    return compileCount_;
}

ScriptHost& Scripts() {
    return Service<ScriptHost>();
}

} // namespace qx5
