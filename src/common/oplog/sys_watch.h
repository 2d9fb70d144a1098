#pragma once

#include "common/oplog/operation.h"
#include "common/subscription.h"
#include "platform/error.h"
#include "platform/format.h"

#include <array>
#include <atomic>
#include <set>
#include <thread>
#include <unordered_map>

namespace qx5 {

class TSystemWatchEx;

/// Thrown by `RaiseError`. Its text is in the log already, so handlers that log errors let it pass.
class ESysWatchException : public Exception {
public:
    using Exception::Exception;
};

/// The level of a message that is kept only while the debug log is on.
inline constexpr int kDetail = 1;

/// Keeps an operation running, or linked to a thread, until it goes out of scope.
class [[nodiscard]] OperationScope {
public:
    OperationScope() = default;
    ~OperationScope() { End(); }
    OperationScope(OperationScope&& other) noexcept { *this = std::move(other); }
    OperationScope& operator=(OperationScope&& other) noexcept;

    /// Ends the scope early. `text` goes with the operation's end message.
    void End(std::string_view text = {});

    const OperationPtr& Get() const { return operation_; }
    TSWOperation* operator->() const { return operation_.get(); }

private:
    friend class TSystemWatchEx;

    TSystemWatchEx* log_ = nullptr;
    OperationPtr operation_;
    std::optional<std::thread::id> linkedTo_;
    bool owns_ = false;
    int number_ = 0; ///< among the running operations of its name and parent, 1 for the first
};

/// The operation log, for any thread. It keeps nothing itself: hooks carry its messages to the debug log, the
/// transfer protocol, the mailers and the screens.
///
///     const auto operation = SysWatch().BeginOperation("PREPROC", keyCode, jobId);
///     SysWatch().Status(Tr("Data compressed"));
class TSystemWatchEx {
public:
    using Hook = std::function<void(const TSWMessageData&)>;

    TSystemWatchEx();

    // Operations

    /// Begins an operation below the thread's current one, or below the root, and makes it current.
    OperationScope BeginOperation(std::string_view id, std::string_view keyCode = {}, TGPID gpid = 0);
    /// Begins an operation that belongs to no thread.
    OperationScope BeginParallelOp(const OperationPtr& parent, std::string_view id, TGPID gpid = 0);
    /// Makes `operation` the calling thread's current one. Throws when it is linked to this thread already.
    OperationScope LinkParallelOp(const OperationPtr& operation);
    bool TestIsParallelOpLinked(const OperationPtr& operation) const;
    /// The root, "BASE". It also sends the messages of a thread that has no operation.
    const OperationPtr& BaseOperation() const { return base_; }
    /// The calling thread's innermost operation, or null.
    OperationPtr CurrentOperation() const;
    /// Sets the variable that `variableId` names (an operation's path, a point and a name), if there is one.
    void SetVariable(std::string_view variableId, const SettingValue& value);

    // Messages of the current operation. Those above `MLevel` reach no hook.

    void Status(std::string_view text, int level = 0, MessageExtra extra = {});
    void Hint(std::string_view text, int level = 0, MessageExtra extra = {});
    void Warning(std::string_view text, int level = 0, MessageExtra extra = {});
    void Error(std::string_view text, int level = 0, MessageExtra extra = {});
    template <typename... Args>
    void ErrorFmt(std::string_view pattern, const Args&... args) {
        Error(Format(pattern, args...));
    }
    /// An error that carries the caller's stack as lines.
    void ErrorWithStackDump(std::string_view text, int level = 0);
    /// Logs the error and throws `ESysWatchException`.
    [[noreturn]] void RaiseError(std::string_view text, int level = 0, MessageExtra extra = {});
    void MetaData(std::string_view label, std::string_view value);
    void ActionResult(std::string_view label, std::string_view result);
    /// The result is "failure" when the current operation has logged errors, else "success".
    void DefaultActionResult(std::string_view label);
    /// Tells the screens of a named event, such as "UpdatePartnerList". Other threads than the main one must do so
    /// inside an operation.
    void SignalEvent(std::string_view name);
    void ProgressInit(std::int64_t steps);
    void Progress();
    void ProgressTo(std::int64_t position);
    void ProgressMax();
    /// The general form of all these.
    void Post(TSWMessageType type, std::string_view text, int level = 0, MessageExtra extra = {},
              bool screenOnly = false);

    /// Above 0 exactly while the debug log is on.
    int MLevel() const { return level_; }
    void SetMLevel(int level) { level_ = level; }
    DateTime Startup() const { return startup_; }

    // Process ids

    /// Issues a process id, sets it on the current operation and announces it there with `text`.
    TGPID GetNewGPID(std::string_view text = {});
    /// Sets the process id of the current operation, if there is one. 0 clears it.
    void SetGPID(TGPID id);
    /// Announces that the current operation's process goes on under `id`.
    void LinkToGPID(TGPID id);

    // Hooks. In a pattern "*" is any run of characters and "?" one; "BASE|EDI|*" covers that operation and all below.

    /// `hook` runs on the thread that logs, so perhaps on several at once. What it throws is dropped.
    Subscription RegisterHookProc(std::string_view pattern, TSWMessageTypes types, Hook hook);
    /// The same for one operation and those below it.
    Subscription RegisterHookProc(const OperationPtr& operation, TSWMessageTypes types, Hook hook);
    /// The same for every operation that has a process id.
    Subscription RegisterGPIDHookProc(TSWMessageTypes types, Hook hook);
    /// `hook` runs later, on the main thread. What is still queued when the subscription ends is dropped.
    Subscription RegisterHookHandle(std::string_view pattern, TSWMessageTypes types, Hook hook);

private:
    friend class OperationScope;
    using Selector = std::function<bool(const TSWOperation&, const TSWMessageData&)>;
    struct HookEntry {
        TSWMessageTypes types;
        Selector selects;
        Hook hook;
    };

    OperationScope Begin(const OperationPtr& parent, std::string_view id, std::string_view keyCode, TGPID gpid);
    void Link(OperationScope& scope);
    void End(const OperationScope& scope, std::string_view text);
    OperationPtr Sender() const;
    void Deliver(const TSWOperation& operation, const TSWMessageData& message);

    const OperationPtr base_;
    const DateTime startup_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::atomic<int> level_ = 0;
    HookList<HookEntry> hooks_;

    /// The numbers that tell apart running operations of one name and parent: the lowest free one is found at
    /// once, not by trying each in turn under the lock, which thousands of connections at once would make so slow
    /// that every other thread waits for the lock.
    class Numbers {
    public:
        int Take();
        void Give(int number);
        bool AllFree() const { return next_ == 1; }

    private:
        int next_ = 1;           ///< every number from here on is free
        std::set<int> returned_; ///< free numbers below `next_`
    };

    /// The operations linked to the threads that hash to it, each thread's innermost last. Every web request and
    /// every line logged asks for its own thread's, so the threads are spread over shards of their own lock rather
    /// than all queueing on `mutex_`. Neither lock is ever taken while the other is held.
    struct ThreadStacks {
        std::mutex mutex;
        std::unordered_map<std::thread::id, std::vector<OperationPtr>> stacks;
    };
    static constexpr std::size_t kStackShards = 16;
    ThreadStacks& StacksOf(std::thread::id thread) const;

    mutable std::array<ThreadStacks, kStackShards> stacks_;
    /// For `running_` and `numbers_`.
    mutable std::mutex mutex_;
    std::map<std::string, OperationPtr, std::less<>> running_; ///< by path
    std::map<std::string, Numbers, std::less<>> numbers_;      ///< by the parent's path and the name
};

TSystemWatchEx& SysWatch();

} // namespace qx5
