#include "common/oplog/sys_watch.h"

#include "common/oplog/gpid_source.h"
#include "platform/clock.h"
#include "platform/main_loop.h"
#include "platform/services.h"
#include "platform/system/call_stack.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TSWMessageType;

TSWMessageData MessageOf(const TSWOperation& operation, TSWMessageType type, std::string_view text) {
    return {.messageType = type,
            .msgText = std::string(text),
            .sender = operation.GetIDPath(),
            .operationId = operation.GetID(),
            .time = Now(),
            .gpid = operation.GetGPIDChain(),
            .keyCode = operation.GetKeyCode()};
}

/// "*|USER|*" must also cover a second operation "USER" that runs beside the first, and so has a number in its path.
auto PathMatcher(std::string_view pattern) {
    return [pattern = std::string(pattern)](const TSWOperation& operation, const TSWMessageData&) {
        return Like(operation.PlainPath(), pattern) || Like(operation.GetIDPath(), pattern);
    };
}

} // namespace

TSystemWatchEx& SysWatch() {
    return Service<TSystemWatchEx>();
}

OperationScope& OperationScope::operator=(OperationScope&& other) noexcept {
    if (this != &other) {
        End();
        log_ = std::exchange(other.log_, nullptr);
        operation_ = std::move(other.operation_);
        linkedTo_ = other.linkedTo_;
        owns_ = other.owns_;
        number_ = other.number_;
    }
    return *this;
}

void OperationScope::End(std::string_view text) {
    if (TSystemWatchEx* log = std::exchange(log_, nullptr))
        log->End(*this, text);
}

TSystemWatchEx::TSystemWatchEx() : base_(std::make_shared<TSWOperation>(nullptr, "BASE", "BASE")), startup_(Now()) {
    running_.emplace(base_->GetIDPath(), base_);
}

// Operations

OperationScope TSystemWatchEx::BeginOperation(std::string_view id, std::string_view keyCode, TGPID gpid) {
    OperationScope scope = Begin(Sender(), id, keyCode, gpid);
    Link(scope);
    return scope;
}

OperationScope TSystemWatchEx::BeginParallelOp(const OperationPtr& parent, std::string_view id, TGPID gpid) {
    return Begin(parent ? parent : base_, id, {}, gpid);
}

OperationScope TSystemWatchEx::LinkParallelOp(const OperationPtr& operation) {
    if (TestIsParallelOpLinked(operation))
        throw Exception(Format("Operation \"%s\" is already linked to this thread", operation->GetIDPath()));
    OperationScope scope;
    scope.log_ = this;
    scope.operation_ = operation;
    Link(scope);
    return scope;
}

OperationScope TSystemWatchEx::Begin(const OperationPtr& parent, std::string_view id, std::string_view keyCode,
                                     TGPID gpid) {
    OperationScope scope;
    {
        const std::lock_guard lock(mutex_);
        Numbers& numbers = numbers_[parent->GetIDPath() + std::string(id)];
        std::string uniqueId;
        do {
            // A number that an operation named so by its caller holds stays taken.
            scope.number_ = numbers.Take();
            uniqueId = scope.number_ == 1 ? std::string(id) : Format("%s#%d", id, scope.number_);
        } while (running_.contains(parent->GetIDPath() + uniqueId + "|"));
        scope.operation_ = std::make_shared<TSWOperation>(parent, id, uniqueId);
        running_.emplace(scope->GetIDPath(), scope.Get());
    }
    scope.log_ = this;
    scope.owns_ = true;
    scope->SetKeyCode(keyCode);
    scope->SetGPID(gpid);
    Deliver(*scope.Get(), MessageOf(*scope.Get(), smtBeginOperation, {}));
    return scope;
}

TSystemWatchEx::ThreadStacks& TSystemWatchEx::StacksOf(std::thread::id thread) const {
    return stacks_[std::hash<std::thread::id>()(thread) % kStackShards];
}

void TSystemWatchEx::Link(OperationScope& scope) {
    scope.linkedTo_ = std::this_thread::get_id();
    ThreadStacks& shard = StacksOf(*scope.linkedTo_);
    const std::lock_guard lock(shard.mutex);
    shard.stacks[*scope.linkedTo_].push_back(scope.Get());
}

void TSystemWatchEx::End(const OperationScope& scope, std::string_view text) {
    if (scope.linkedTo_) {
        ThreadStacks& shard = StacksOf(*scope.linkedTo_);
        const std::lock_guard lock(shard.mutex);
        std::vector<OperationPtr>& stack = shard.stacks[*scope.linkedTo_];
        std::erase(stack, scope.Get());
        if (stack.empty())
            shard.stacks.erase(*scope.linkedTo_);
    }
    if (!scope.owns_)
        return; // a link to an operation that goes on
    {
        const std::lock_guard lock(mutex_);
        running_.erase(scope->GetIDPath());
        const std::string& path = scope->GetIDPath();
        const std::size_t unique =
            scope->GetID().size() + (scope.number_ == 1 ? 0 : 1 + std::to_string(scope.number_).size());
        const auto numbers = numbers_.find(path.substr(0, path.size() - unique - 1) + scope->GetID());
        if (numbers != numbers_.end()) {
            numbers->second.Give(scope.number_);
            if (numbers->second.AllFree())
                numbers_.erase(numbers);
        }
    }
    Deliver(*scope.Get(), MessageOf(*scope.Get(), smtEndOperation, text));
}

int TSystemWatchEx::Numbers::Take() {
    if (returned_.empty())
        return next_++;
    return returned_.extract(returned_.begin()).value();
}

void TSystemWatchEx::Numbers::Give(int number) {
    if (number != next_ - 1) {
        returned_.insert(number);
        return;
    }
    for (--next_; !returned_.empty() && *returned_.rbegin() == next_ - 1; --next_)
        returned_.erase(std::prev(returned_.end()));
}

bool TSystemWatchEx::TestIsParallelOpLinked(const OperationPtr& operation) const {
    const std::thread::id thread = std::this_thread::get_id();
    ThreadStacks& shard = StacksOf(thread);
    const std::lock_guard lock(shard.mutex);
    const auto stack = shard.stacks.find(thread);
    return stack != shard.stacks.end() && std::ranges::count(stack->second, operation) > 0;
}

OperationPtr TSystemWatchEx::CurrentOperation() const {
    const std::thread::id thread = std::this_thread::get_id();
    ThreadStacks& shard = StacksOf(thread);
    const std::lock_guard lock(shard.mutex);
    const auto stack = shard.stacks.find(thread);
    return stack == shard.stacks.end() ? nullptr : stack->second.back();
}

OperationPtr TSystemWatchEx::Sender() const {
    const OperationPtr current = CurrentOperation();
    return current ? current : base_;
}

void TSystemWatchEx::SetVariable(std::string_view variableId, const SettingValue& value) {
    const std::size_t point = variableId.rfind('.');
    std::unique_lock lock(mutex_);
    const auto found = running_.find(variableId.substr(0, point));
    if (point == variableId.npos || found == running_.end())
        return;
    const OperationPtr operation = found->second;
    lock.unlock();
    operation->SetVar(std::string(variableId.substr(point + 1)), value);
}

// Messages

void TSystemWatchEx::Post(TSWMessageType type, std::string_view text, int level, MessageExtra extra, bool screenOnly) {
    const bool wanted = level <= MLevel();
    if (!wanted && type != smtError)
        return;
    const OperationPtr operation = Sender();
    TSWMessageData message = MessageOf(*operation, type, text);
    message.extraData = std::move(extra);
    message.screenOnly = screenOnly;
    if (type == smtError)
        operation->NoteError(message);
    if (wanted)
        Deliver(*operation, message);
}

void TSystemWatchEx::Deliver(const TSWOperation& operation, const TSWMessageData& message) {
    hooks_.ForEach(
        [&](const HookEntry& entry) {
            return entry.types.Passes(message.messageType) && entry.selects(operation, message);
        },
        [&](const HookEntry& entry) {
            try {
                entry.hook(message);
            } catch (const std::exception&) {
                // Logging must not fail its caller, and to log this would call the same hook again.
            }
        });
}

void TSystemWatchEx::Status(std::string_view text, int level, MessageExtra extra) {
    Post(smtStatus, text, level, std::move(extra));
}

void TSystemWatchEx::Hint(std::string_view text, int level, MessageExtra extra) {
    Post(smtHint, text, level, std::move(extra));
}

void TSystemWatchEx::Warning(std::string_view text, int level, MessageExtra extra) {
    Post(smtWarning, text, level, std::move(extra));
}

void TSystemWatchEx::Error(std::string_view text, int level, MessageExtra extra) {
    Post(smtError, text, level, std::move(extra));
}

void TSystemWatchEx::ErrorWithStackDump(std::string_view text, int level) {
    Error(text, level, CallStack());
}

void TSystemWatchEx::RaiseError(std::string_view text, int level, MessageExtra extra) {
    Error(text, level, std::move(extra));
    throw ESysWatchException(std::string(text));
}

void TSystemWatchEx::MetaData(std::string_view label, std::string_view value) {
    Post(smtMetaData, label, 0, std::string(value));
}

void TSystemWatchEx::ActionResult(std::string_view label, std::string_view result) {
    Post(smtAction, label, 0, std::string(result));
}

void TSystemWatchEx::DefaultActionResult(std::string_view label) {
    const OperationPtr current = CurrentOperation();
    ActionResult(label, current && current->ErrorCount() > 0 ? "failure" : "success");
}

void TSystemWatchEx::SignalEvent(std::string_view name) {
    const bool inOperation = CurrentOperation() || std::this_thread::get_id() == mainThread_;
    Post(smtEvent, (inOperation ? "" : "%Unknown Operation% ") + std::string(name));
}

void TSystemWatchEx::ProgressInit(std::int64_t steps) {
    Post(smtProgressInit, {}, 0, steps);
}

void TSystemWatchEx::Progress() {
    Post(smtProgress, {}, 0, std::int64_t{1});
}

void TSystemWatchEx::ProgressTo(std::int64_t position) {
    Post(smtProgressTo, {}, 0, position);
}

void TSystemWatchEx::ProgressMax() {
    Post(smtProgressMax, {}, 0, std::int64_t{0});
}

// Process ids

TGPID TSystemWatchEx::GetNewGPID(std::string_view text) {
    const TGPID id = IssueGPID();
    SetGPID(id);
    // The root never takes an id, for it would pass it on to every operation; so the message names the id itself.
    const OperationPtr operation = Sender();
    TSWMessageData message = MessageOf(*operation, smtNewGPID, text);
    if (message.gpid.empty())
        message.gpid = {id};
    Deliver(*operation, message);
    return id;
}

void TSystemWatchEx::SetGPID(TGPID id) {
    if (const OperationPtr current = CurrentOperation(); current && current != base_)
        current->SetGPID(id);
}

void TSystemWatchEx::LinkToGPID(TGPID id) {
    Post(smtNewLinkedGPID, GPIDToString(id));
}

// Hooks

Subscription TSystemWatchEx::RegisterHookProc(std::string_view pattern, TSWMessageTypes types, Hook hook) {
    return hooks_.Add({types, PathMatcher(pattern), std::move(hook)});
}

Subscription TSystemWatchEx::RegisterHookProc(const OperationPtr& operation, TSWMessageTypes types, Hook hook) {
    const auto isWithin = [operation](const TSWOperation& sender, const TSWMessageData&) {
        return sender.IsWithin(*operation);
    };
    return hooks_.Add({types, isWithin, std::move(hook)});
}

Subscription TSystemWatchEx::RegisterGPIDHookProc(TSWMessageTypes types, Hook hook) {
    const auto hasId = [](const TSWOperation&, const TSWMessageData& message) { return !message.gpid.empty(); };
    return hooks_.Add({types, hasId, std::move(hook)});
}

Subscription TSystemWatchEx::RegisterHookHandle(std::string_view pattern, TSWMessageTypes types, Hook hook) {
    const auto gate = std::make_shared<CallGate>();
    const auto forward = [gate, receiver = std::make_shared<Hook>(std::move(hook))](const TSWMessageData& message) {
        MainThread().Post([gate, receiver, message] { gate->Pass([&] { (*receiver)(message); }); });
    };
    return hooks_.Add({types, PathMatcher(pattern), forward}, gate);
}

} // namespace qx5
