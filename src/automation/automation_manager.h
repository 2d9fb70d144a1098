#pragma once

#include "automation/auto_rules.h"
#include "platform/services.h"

#include <functional>
#include <mutex>
#include <set>

namespace qx5 {

/// Keeps the automation rules, their file, and a filter graph for each active rule that has one. For any thread.
class TAutomationManager {
public:
    /// The live rules, for as long as it exists. Its holder calls no member of the manager, which would wait for
    /// the lock that it holds: it saves the rules through it.
    class LockedRules {
    public:
        TAutoRules& operator*() const { return manager_->rules_; }
        TAutoRules* operator->() const { return &manager_->rules_; }
        /// Writes the rules' file, as `SaveRules` does.
        void Save() const { manager_->SaveLocked(); }

    private:
        friend class TAutomationManager;
        explicit LockedRules(TAutomationManager& manager) : lock_(manager.sync_), manager_(&manager) {}

        std::unique_lock<std::mutex> lock_;
        TAutomationManager* manager_;
    };

    /// Loads the rules, or imports those of earlier versions. False, with an error in the log, when the file is
    /// damaged; it is then left as it is.
    bool Init();

    [[nodiscard]] LockedRules Lock() { return LockedRules(*this); }
    /// A copy to edit, and to hand to `UpdateAndSave`.
    TAutoRules CloneRules() const;
    void SaveRules() const;
    /// Replaces the rules, if new ones are given; their file counters are those that the live rules have reached.
    void UpdateAndSave(std::optional<TAutoRules> newRules = std::nullopt);
    void UpdateFilterGraphs();

    /// Called by `UpdateAndSave`, once it has let the rules go.
    void SetOnChange(std::function<void()> handler);

private:
    // With the lock held.
    void Adopt(TAutoRules newRules);
    void SaveLocked() const;
    void UpdateFilterGraphsLocked();

    /// Around the rules, their graphs' names and the handler. Lock order, outermost first: a caller's locks; this
    /// lock, which the EDI thread holds for a whole import or export over the rules; then what the rules use: the
    /// message archive (`ArchiveLock`), where the EDI thread stores what it imports and exports under this lock, and
    /// in turn what the archive takes (see `TMessageArchive`); the filter engine, where their graphs are replaced, the
    /// partner registry, the settings, the files' flags, the operation log. None of these calls the manager; the
    /// handler of `SetOnChange` runs after the lock is let go.
    mutable std::mutex sync_;
    TAutoRules rules_;
    std::set<std::string> graphs_; ///< the names of those in the engine
    std::function<void()> onChange_;
};

/// Null unless the module "AUTOMATION" runs.
TAutomationManager* AutoManager();

/// Adds that module and the filter "TFilter_OdetteSource". It needs the filter engine.
void RegisterAutomation(Services& services);

} // namespace qx5
