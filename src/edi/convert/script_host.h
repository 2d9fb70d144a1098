#pragma once

#include "platform/date_time.h"
#include "script/host/compile.h"

#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>

namespace qx5 {

/// What all mapping scripts and prefilters share: compiled code, and the signal to end. For any thread.
class ScriptHost {
public:
    /// Once `quit` is triggered, scripts get `grace` to finish their message; then they are ended.
    ScriptHost(std::stop_token quit, Milliseconds grace);

    /// The result of `compile`, which runs only if nothing is known under `key`. The key holds all that the result
    /// depends on, the script's text above all.
    std::shared_ptr<const script::Compilation> Compiled(const std::string& key,
                                                        const std::function<script::Compilation()>& compile);
    /// How often a script was really compiled.
    std::size_t CompileCount() const;

    std::stop_token StopToken() const { return stop_.get_token(); }
    /// Ends every script that runs now or later.
    void StopScripts() { stop_.request_stop(); }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const script::Compilation>> compiled_;
    std::size_t compileCount_ = 0;
    std::stop_source stop_;
    std::jthread graceTimer_;
    std::stop_callback<std::function<void()>> onQuit_;
};

ScriptHost& Scripts();

} // namespace qx5
