#pragma once

#include "foundation/timer.h"
#include "web/server_module.h"

#include <list>

namespace qx5 {

/// A module class: its identifier, what it demands of guests, and how an instance is made.
struct TModuleClass {
    std::string id;
    TLoginType login = TLoginType::ltFatalFail;
    std::function<std::unique_ptr<TServerModule>(WebContext&)> create;
};

/// The registry of the web modules: finds the module for a path, keeps a pool of instances per module, applies each
/// module's login requirement to guests, and knows the default module and its layout.
///
/// `lock_` guards the registry and every pool, and is held only to look an instance up or hand it back: instances are
/// made and freed outside it, and the guest test (the session controller's lock) is made before it is taken.
class TModuleController {
public:
    static constexpr int kMaxCachedModules = 5;

    explicit TModuleController(WebContext& context);
    ~TModuleController();
    TModuleController(const TModuleController&) = delete;
    TModuleController& operator=(const TModuleController&) = delete;

    /// With a layout the module becomes the default one. Throws for an empty or a repeated identifier.
    void RegisterModule(TModuleClass moduleClass, std::function<ActionResult()> defaultLayout = {});
    bool ModuleExists(std::string_view moduleId) const;

    /// An instance in use by the calling thread, given back when the lease ends.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), item_(other.item_) {}
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { Release(); }
        explicit operator bool() const { return owner_ != nullptr; }
        TServerModule* operator->() const;
        TServerModule& operator*() const { return *operator->(); }
        void Release();

    private:
        friend class TModuleController;
        struct Item;
        Lease(TModuleController* owner, Item* item) : owner_(owner), item_(item) {}
        TModuleController* owner_ = nullptr;
        Item* item_ = nullptr;
    };

    /// The module whose identifier begins the query, with the identifier cut off; with `defaultIfNil` the default
    /// module when none does. A guest's request for an `ltFatalFail` module throws 403.
    Lease GetModule(std::string& query, bool defaultIfNil);
    Lease DefaultModule();
    /// How the path is answered; `htDIRECTSERVE` when no action takes it.
    THandlerType GetHandlerType(std::string_view request);
    TLoginType GetLoginType(std::string_view request) const;
    /// The modules the calling session may see, in reverse order of registration.
    std::vector<std::string> RegisteredModules() const;
    ActionResult DefaultLayout() const;
    /// Frees the instances idle for three minutes and more.
    void OnTimer();

    /// For tests: the instances of a module, idle and in use.
    struct PoolState {
        int idle = 0;
        int inUse = 0;
    };
    PoolState Pool(std::string_view moduleId) const;

private:
    struct Queue;
    /// The queue whose identifier begins the query, or none.
    Queue* Find(std::string_view query) const;
    /// The module for the query, its identifier cut off, and the test of a guest; none when it is passed over.
    Queue* Admit(std::string& query);
    Queue* DefaultQueue() const;
    Lease Take(Queue& queue);
    void Give(Lease::Item& item);
    bool Guest() const;

    WebContext& context_;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Queue>> modules_;
    std::string defaultModule_;
    std::function<ActionResult()> defaultLayout_;
    TThreadedTimer releaseTimer_;
};

} // namespace qx5
