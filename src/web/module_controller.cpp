#include "web/module_controller.h"

#include "common/oplog/sys_watch.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

struct TModuleController::Lease::Item {
    std::unique_ptr<TServerModule> module;
    bool locked = false;
    std::thread::id threadId;
    int useCount = 0;
    SteadyTime timestamp;
};

struct TModuleController::Queue {
    TModuleClass moduleClass;
    std::list<Lease::Item> items; ///< a list, so that leases keep their place
    int freeModules = 0;
};

TModuleController::Lease& TModuleController::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = std::exchange(other.owner_, nullptr);
        item_ = other.item_;
    }
    return *this;
}

TServerModule* TModuleController::Lease::operator->() const {
    return item_->module.get();
}

void TModuleController::Lease::Release() {
    if (TModuleController* owner = std::exchange(owner_, nullptr))
        owner->Give(*item_);
}

TModuleController::TModuleController(WebContext& context)
    : context_(context), releaseTimer_(std::chrono::milliseconds(120000), [this] { OnTimer(); }) {
    releaseTimer_.SetEnabled(true);
}

TModuleController::~TModuleController() {
    releaseTimer_.SetEnabled(false);
}

void TModuleController::RegisterModule(TModuleClass moduleClass, std::function<ActionResult()> defaultLayout) {
    std::string id = moduleClass.id;
    id.erase(0, id.find_first_not_of(" \t"));
    id.erase(id.find_last_not_of(" \t") + 1);
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (id.empty())
        throw Exception("Empty ModuleID not allowed");
    const std::scoped_lock lock(lock_);
    if (std::ranges::any_of(modules_, [&](const auto& queue) { return queue->moduleClass.id == id; }))
        throw Exception(Format("Duplicate registration of ModuleID \"%s\"", id));
    moduleClass.id = id;
    modules_.push_back(std::make_unique<Queue>(Queue{std::move(moduleClass), {}, 0}));
    if (defaultLayout) {
        defaultModule_ = id;
        defaultLayout_ = std::move(defaultLayout);
    }
}

bool TModuleController::ModuleExists(std::string_view moduleId) const {
    const std::scoped_lock lock(lock_);
    return std::ranges::any_of(modules_, [&](const auto& queue) { return queue->moduleClass.id == moduleId; });
}

bool TModuleController::Guest() const {
    return context_.sessions.GetSessionID().empty() || context_.sessions.isGuestSession();
}

TModuleController::Lease TModuleController::Take(Queue& queue) {
    const std::thread::id self = std::this_thread::get_id();
    Lease::Item* idle = nullptr;
    for (Lease::Item& item : queue.items) {
        if (item.locked && item.threadId == self) {
            ++item.useCount; // the same request asks again, from a template tag
            return {this, &item};
        }
        if (!item.locked && !idle)
            idle = &item;
    }
    if (!idle) {
        idle = &queue.items.emplace_back();
        idle->module = queue.moduleClass.create(context_);
    } else {
        --queue.freeModules;
    }
    idle->locked = true;
    idle->threadId = self;
    idle->useCount = 1;
    return {this, idle};
}

void TModuleController::Give(Lease::Item& released) {
    const std::scoped_lock lock(lock_);
    for (const auto& queue : modules_) {
        for (auto it = queue->items.begin(); it != queue->items.end(); ++it) {
            if (&*it != &released)
                continue;
            if (!it->locked || --it->useCount > 0)
                return;
            if (queue->freeModules < kMaxCachedModules) {
                it->locked = false;
                it->threadId = {};
                it->timestamp = SteadyNow();
                ++queue->freeModules;
            } else {
                queue->items.erase(it);
            }
            return;
        }
    }
}

TModuleController::Lease TModuleController::Instance(std::string& query) {
    for (const auto& queue : modules_) {
        if (!query.starts_with(queue->moduleClass.id))
            continue;
        query.erase(0, queue->moduleClass.id.size());
        if (Guest()) {
            if (queue->moduleClass.login == TLoginType::ltSilentFail)
                return {};
            if (queue->moduleClass.login == TLoginType::ltFatalFail)
                throw EODHTTPException(403, "");
        }
        return Take(*queue);
    }
    return {};
}

TModuleController::Lease TModuleController::GetModule(std::string& query, bool defaultIfNil) {
    std::unique_lock lock(lock_);
    Lease lease = Instance(query);
    if (!lease && defaultIfNil && !defaultModule_.empty()) {
        for (const auto& queue : modules_) {
            if (queue->moduleClass.id == defaultModule_)
                lease = Take(*queue);
        }
    }
    lock.unlock(); // a lease that ends gives its instance back under the lock
    return lease;
}

TModuleController::Lease TModuleController::DefaultModule() {
    const std::scoped_lock lock(lock_);
    for (const auto& queue : modules_) {
        if (queue->moduleClass.id == defaultModule_)
            return Take(*queue);
    }
    return {};
}

THandlerType TModuleController::GetHandlerType(std::string_view request) {
    std::string query(request);
    Lease module = GetModule(query, true);
    if (!module) {
        SysWatch().Warning(Format(Tr("No module found for request \"%s\"."), request));
        return THandlerType::htDIRECTSERVE;
    }
    const TActionDescriptor* action = module->GetActionDesc(query);
    return action ? action->HandlerType() : THandlerType::htDIRECTSERVE;
}

TLoginType TModuleController::GetLoginType(std::string_view request) const {
    const std::scoped_lock lock(lock_);
    for (const auto& queue : modules_) {
        if (request.starts_with(queue->moduleClass.id))
            return queue->moduleClass.login;
    }
    return TLoginType::ltNone;
}

std::vector<std::string> TModuleController::RegisteredModules() const {
    const std::scoped_lock lock(lock_);
    const bool guest = Guest();
    std::vector<std::string> ids;
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        if (!guest || (*it)->moduleClass.login == TLoginType::ltNone)
            ids.push_back((*it)->moduleClass.id);
    }
    return ids;
}

ActionResult TModuleController::DefaultLayout() const {
    const std::scoped_lock lock(lock_);
    return defaultLayout_ ? defaultLayout_() : ActionResult{};
}

void TModuleController::OnTimer() {
    const std::scoped_lock lock(lock_);
    const SteadyTime now = SteadyNow();
    for (const auto& queue : modules_) {
        const std::size_t before = queue->items.size();
        std::erase_if(queue->items, [&](const Lease::Item& item) {
            const bool old = !item.locked && now - item.timestamp >= std::chrono::minutes(3);
            queue->freeModules -= old ? 1 : 0;
            return old;
        });
        if (queue->items.size() == before)
            continue;
        const auto linked = context_.operation && !SysWatch().TestIsParallelOpLinked(context_.operation)
                                ? SysWatch().LinkParallelOp(context_.operation)
                                : OperationScope();
        SysWatch().Status(Format(Tr("Instance of module \"%s\" released (remaining: %d)"), queue->moduleClass.id,
                                 static_cast<int>(queue->items.size())));
    }
}

TModuleController::PoolState TModuleController::Pool(std::string_view moduleId) const {
    const std::scoped_lock lock(lock_);
    PoolState state;
    for (const auto& queue : modules_) {
        if (queue->moduleClass.id != moduleId)
            continue;
        for (const Lease::Item& item : queue->items)
            ++(item.locked ? state.inUse : state.idle);
    }
    return state;
}

} // namespace qx5
