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
    /// The live rules, for as long as it exists. Its holder may call the manager.
    class LockedRules {
    public:
        LockedRules(std::recursive_mutex& mutex, TAutoRules& rules) : lock_(mutex), rules_(rules) {}
        TAutoRules& operator*() const { return rules_; }
        TAutoRules* operator->() const { return &rules_; }

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        TAutoRules& rules_;
    };

    /// Loads the rules, or imports those of earlier versions. False, with an error in the log, when the file is
    /// damaged; it is then left as it is.
    bool Init();

    LockedRules Lock() { return {sync_, rules_}; }
    /// A copy to edit, and to hand to `UpdateAndSave`.
    TAutoRules CloneRules() const;
    void SaveRules() const;
    /// Replaces the rules, if new ones are given; their file counters are those that the live rules have reached.
    void UpdateAndSave(std::optional<TAutoRules> newRules = std::nullopt);
    void UpdateFilterGraphs();

    /// Called by `UpdateAndSave`, with the rules locked.
    void SetOnChange(std::function<void()> handler);

private:
    void Adopt(TAutoRules newRules);

    mutable std::recursive_mutex sync_;
    TAutoRules rules_;
    std::set<std::string> graphs_; ///< the names of those in the engine
    std::function<void()> onChange_;
};

/// Null unless the module "AUTOMATION" runs.
TAutomationManager* AutoManager();

/// Adds that module and the filter "TFilter_OdetteSource". It needs the filter engine.
void RegisterAutomation(Services& services);

} // namespace qx5
