/*
 * Maps a request path to a registered module by the identifier it begins with, and lends the
 * calling thread an instance from that module's pool. Admit cuts off the identifier and applies
 * the guest rule; Take then picks the thread's own instance, an idle one or a new one, and the end
 * of the lease hands it back through Give. A timer frees instances that have stood idle. Pointers
 * to queues stay valid after the lock is left, because queues are held by unique_ptr and never
 * removed.
 */
#include "web/module_controller.h"

#include "common/oplog/sys_watch.h"
#include "platform/format.h"

#include <algorithm>
#include <unordered_map>

namespace qx5 {

// While locked, an item is listed in the queue's inUse under threadId, and useCount tells how many
// leases share it. Otherwise it is listed in idle, and timestamp is the moment it was handed back.
struct TModuleController::Lease::Item {
    std::unique_ptr<TServerModule> module;
    Queue* queue = nullptr;
    std::list<Item>::iterator place; ///< its own place in the queue's items
    bool locked = false;
    std::thread::id threadId;
    int useCount = 0;
    SteadyTime timestamp;
};

// The items list owns the instances, while idle and inUse only point into it. Whoever erases an
// item must drop its pointer within the same hold of the lock.
struct TModuleController::Queue {
    TModuleClass moduleClass;
    std::list<Lease::Item> items;                            ///< a list, so that leases keep their place
    std::vector<Lease::Item*> idle;                          ///< the last released at the back
    std::unordered_map<std::thread::id, Lease::Item*> inUse; ///< one a thread: a nested request reuses it
};

TModuleController::Lease& TModuleController::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        Release();
        // A null owner_ is what marks a lease as empty, so the source's item_ may keep its old
        // value.
        owner_ = std::exchange(other.owner_, nullptr);
        item_ = other.item_;
    }
    return *this;
}

TServerModule* TModuleController::Lease::operator->() const {
    // Needs a lease that tests true; item_ is not checked here.
    return item_->module.get();
}

void TModuleController::Lease::Release() {
    // Clearing owner_ first makes a second Release do nothing, such as the destructor's after an
    // explicit one.
    if (TModuleController* owner = std::exchange(owner_, nullptr))
        owner->Give(*item_);
}

TModuleController::TModuleController(WebContext& context)
    : context_(context), releaseTimer_(std::chrono::milliseconds(120000), [this] { OnTimer(); }) {
    releaseTimer_.SetEnabled(true);
}

TModuleController::~TModuleController() {
    // The timer is also the last member, so it is destroyed before the registry that its callback
    // walks.
    releaseTimer_.SetEnabled(false);
}

void TModuleController::RegisterModule(TModuleClass moduleClass, std::function<ActionResult()> defaultLayout) {
    std::string id = moduleClass.id;
    // "  News " ends up as "news". For blanks only, npos erases the whole string here, and npos +
    // 1 wraps to 0 in the next line, which leaves an empty id for the check below.
    id.erase(0, id.find_first_not_of(" \t"));
    id.erase(id.find_last_not_of(" \t") + 1);
    // Lookups compare exactly, so a path must bring the identifier in lower case to match.
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (id.empty())
        throw Exception("Empty ModuleID not allowed");
    const std::scoped_lock lock(lock_);
    if (std::ranges::any_of(modules_, [&](const auto& queue) { return queue->moduleClass.id == id; }))
        throw Exception(Format("Duplicate registration of ModuleID \"%s\"", id));
    moduleClass.id = id;
    modules_.push_back(std::make_unique<Queue>(Queue{std::move(moduleClass), {}, {}, {}}));
    // A later registration with a layout takes over as the default.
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
    {
        const std::scoped_lock lock(lock_);
        // A nested request on one thread raises the count instead of taking a second instance, so
        // the instance goes back only when the outermost use has ended too.
        if (const auto held = queue.inUse.find(self); held != queue.inUse.end()) {
            ++held->second->useCount; // the same request asks again, from a template tag
            return {this, held->second};
        }
        if (!queue.idle.empty()) {
            // Taking the one released last lets the others grow old enough for the timer to free
            // them.
            Lease::Item* item = queue.idle.back();
            queue.idle.pop_back();
            item->locked = true;
            item->threadId = self;
            item->useCount = 1;
            queue.inUse.emplace(self, item);
            return {this, item};
        }
    }
    // A new instance is made outside the lock: a burst of requests would else queue behind each construction.
    std::unique_ptr<TServerModule> module = queue.moduleClass.create(context_);
    const std::scoped_lock lock(lock_);
    Lease::Item& item = queue.items.emplace_back();
    item.module = std::move(module);
    item.queue = &queue;
    item.place = std::prev(queue.items.end());
    item.locked = true;
    item.threadId = self;
    item.useCount = 1;
    queue.inUse.emplace(self, &item);
    return {this, &item};
}

void TModuleController::Give(Lease::Item& released) {
    // Declared before the lock because locals are destroyed in reverse order; the module's
    // destructor thus runs unlocked.
    std::unique_ptr<TServerModule> surplus; // freed once the lock is left
    const std::scoped_lock lock(lock_);
    // With two leases on the item, the first call lowers the count from 2 to 1 and returns; the
    // second goes on to hand the instance back.
    if (!released.locked || --released.useCount > 0)
        return;
    Queue& queue = *released.queue;
    queue.inUse.erase(released.threadId);
    // The limit counts idle instances only: with five already idle, a sixth is freed, while the
    // number in use has no bound here. In that case the item itself is gone after the erase, so
    // nothing may touch it later.
    if (static_cast<int>(queue.idle.size()) < kMaxCachedModules) {
        released.locked = false;
        released.threadId = {};
        released.timestamp = SteadyNow();
        queue.idle.push_back(&released);
    } else {
        surplus = std::move(released.module);
        queue.items.erase(released.place);
    }
}

TModuleController::Queue* TModuleController::Find(std::string_view query) const {
    const std::scoped_lock lock(lock_);
    for (const auto& queue : modules_) {
        // Registration order decides when several identifiers match: with "doc" registered before
        // "docs", the query "docs/x" finds "doc".
        if (query.starts_with(queue->moduleClass.id))
            return queue.get();
    }
    return nullptr;
}

TModuleController::Queue* TModuleController::DefaultQueue() const {
    const std::scoped_lock lock(lock_);
    for (const auto& queue : modules_) {
        if (queue->moduleClass.id == defaultModule_)
            return queue.get();
    }
    return nullptr;
}

TModuleController::Queue* TModuleController::Admit(std::string& query) {
    // Queues are never removed, and a registered class does not change: the guest test needs no lock of ours.
    Queue* queue = Find(query);
    if (!queue)
        return nullptr;
    // For the module "news", "news/list" becomes "/list". This happens before the guest test, so a
    // guest turned away silently also gets the shortened query back.
    query.erase(0, queue->moduleClass.id.size());
    const TLoginType login = queue->moduleClass.login;
    // Login types other than these two pass without a look at the session.
    if ((login == TLoginType::ltSilentFail || login == TLoginType::ltFatalFail) && Guest()) {
        if (login == TLoginType::ltFatalFail)
            throw EODHTTPException(403, "");
        return nullptr;
    }
    return queue;
}

TModuleController::Lease TModuleController::GetModule(std::string& query, bool defaultIfNil) {
    Queue* queue = Admit(query);
    if (!queue && defaultIfNil)
        queue = DefaultQueue();
    return queue ? Take(*queue) : Lease();
}

TModuleController::Lease TModuleController::DefaultModule() {
    Queue* queue = DefaultQueue();
    return queue ? Take(*queue) : Lease();
}

// Leases an instance just to ask for the action, so the call can construct one, and it throws 403
// for a guest as GetModule does. The query is a copy, which leaves the request whole for the
// warning.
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
    const bool guest = Guest();
    const std::scoped_lock lock(lock_);
    std::vector<std::string> ids;
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        // A guest sees only modules of type ltNone, so both failing types are left out of the
        // list.
        if (!guest || (*it)->moduleClass.login == TLoginType::ltNone)
            ids.push_back((*it)->moduleClass.id);
    }
    return ids;
}

ActionResult TModuleController::DefaultLayout() const {
    std::function<ActionResult()> layout;
    {
        const std::scoped_lock lock(lock_);
        // The function is copied so that it runs unlocked: a layout that asks this controller for
        // a module would otherwise block on the mutex its own thread holds.
        layout = defaultLayout_;
    }
    return layout ? layout() : ActionResult{};
}

void TModuleController::OnTimer() {
    std::vector<std::unique_ptr<TServerModule>> released; // freed once the lock is left
    std::vector<std::pair<std::string, int>> reports;
    {
        const std::scoped_lock lock(lock_);
        const SteadyTime now = SteadyNow();
        for (const auto& queue : modules_) {
            const std::size_t before = queue->items.size();
            // The test also does the freeing. It moves the module out and erases the item, after
            // which the pointer in idle dangles until erase_if drops it; nothing may read it in
            // between.
            std::erase_if(queue->idle, [&](Lease::Item* item) {
                // An instance idle for two and a half minutes survives this tick, so it can stand
                // for more than three minutes before a later one frees it.
                if (now - item->timestamp < std::chrono::minutes(3))
                    return false;
                released.push_back(std::move(item->module));
                queue->items.erase(item->place);
                return true;
            });
            if (queue->items.size() != before)
                reports.emplace_back(queue->moduleClass.id, static_cast<int>(queue->items.size()));
        }
    }
    for (const auto& [id, remaining] : reports) {
        // The link is made only when there is an operation not yet linked, and its scope ends with
        // each turn of the loop.
        const auto linked = context_.operation && !SysWatch().TestIsParallelOpLinked(context_.operation)
                                ? SysWatch().LinkParallelOp(context_.operation)
                                : OperationScope();
        SysWatch().Status(Format(Tr("Instance of module \"%s\" released (remaining: %d)"), id, remaining));
    }
}

// An unknown identifier gives zero for both counts.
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
