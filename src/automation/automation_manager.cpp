/*
 * Loads the stored rules when the module starts and keeps filter graphs in the engine for the
 * active rules that can run as one. `Adopt` and the methods ending in `Locked` expect `sync_` to
 * be held, since the mutex is not recursive. An edit works on a copy: `CloneRules` hands it out,
 * and `UpdateAndSave` adopts it, saves, brings the graphs in line and then reports the change.
 * `AutoManager` yields the manager only between a successful start and the stop.
 */
#include "automation/automation_manager.h"

#include "automation/odette_source.h"
#include "automation/old_rules.h"
#include "automation/rule_file.h"
#include "common/backup/backup_manager.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/protocol_patterns.h"
#include "common/oplog/sys_watch.h"
#include "common/startup/odette_init.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/model/filter_factory.h"
#include "platform/files.h"

namespace qx5 {
namespace {

constexpr std::string_view kProtocolPattern = "*Automation*";

/// The manager outlives the module's stop, so that a pointer which another thread still holds stays good.
struct AutomationModule {
    TAutomationManager manager;
    std::atomic<bool> running = false;

    bool Start() {
        Backup().RegisterFile(std::string(kAutoRulesFile));
        running = manager.Init();
        if (auto* protocol = FindService<IProtocolPatterns>(); protocol && running)
            protocol->AddPattern(kProtocolPattern);
        return running;
    }

    void Stop() {
        // Cleared first, so that `AutoManager` already returns null while the rest is undone. The
        // graphs stay in the engine.
        running = false;
        if (auto* protocol = FindService<IProtocolPatterns>())
            protocol->RemovePattern(kProtocolPattern);
    }
};

/// None, with an error in the log, for a rule that cannot run: it must not hold up the others.
std::optional<std::string> GraphOf(const TAutoRule& rule) {
    try {
        return rule.CreateFilterGaph();
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(Tr("Automation rule \"%s\" cannot be started: %s"), rule.GetAlias(), error.what());
        return std::nullopt;
    }
}

} // namespace

bool TAutomationManager::Init() {
    const std::lock_guard lock(sync_);
    std::optional<RuleFile> stored;
    try {
        // A missing file is no error: `stored` stays empty, which leads to the import below.
        if (const Path file = DirMan().Locate(kAutoRulesFile); FileExists(file))
            stored = ReadRuleFile(file);
    } catch (const Exception& error) {
        LogFault(error, Format(Tr("Fatal error loading automation rules: [%s] %s\r\nNo automation rules were loaded."),
                               GradeTag(error), error.what()));
        return false;
    }
    // The rules of a "1.0" file are dropped, and the import takes their place.
    const bool import = !stored || stored->version == "1.0";
    rules_ = import ? TAutoRules() : std::move(stored->rules);
    // The result is of no interest here: the call records the prefilter's present state, against
    // which later calls compare.
    for (TAutoRule& rule : rules_)
        rule.SourceFilterChanged();
    if (import)
        ImportOldRules(rules_);
    if (import || stored->repaired)
        SaveLocked();
    UpdateFilterGraphsLocked();
    return true;
}

TAutoRules TAutomationManager::CloneRules() const {
    const std::lock_guard lock(sync_);
    return rules_.Clone();
}

void TAutomationManager::SaveRules() const {
    const std::lock_guard lock(sync_);
    SaveLocked();
}

void TAutomationManager::SaveLocked() const {
    WriteRuleFile(DirMan().Locate(kAutoRulesFile), rules_);
}

void TAutomationManager::Adopt(TAutoRules newRules) {
    std::set<int> filterIds;
    for (TAutoRule& rule : newRules) {
        // The live rule may have gone on counting while its clone was edited: with 10 in the clone
        // and 12 in the live rule, 12 is kept. This must come before `rules_` is replaced.
        if (const TAutoRule* live = rules_.GetRuleByUID(rule.ClonedFromUID()))
            rule.targetCounter = live->targetCounter;
        // The first in the list keeps the id, the later one gets another when it is next asked.
        if (!filterIds.insert(rule.GetFilterID()).second) // two clones of one rule would share a graph
            rule.ResetFilterID();
    }
    rules_ = std::move(newRules);
}

void TAutomationManager::UpdateAndSave(std::optional<TAutoRules> newRules) {
    std::function<void()> onChange;
    {
        const std::lock_guard lock(sync_);
        if (newRules)
            Adopt(std::move(*newRules));
        SaveLocked();
        UpdateFilterGraphsLocked();
        // Copied under the lock, because `SetOnChange` may replace the handler as soon as the lock
        // is let go.
        onChange = onChange_;
    }
    if (onChange)
        onChange();
}

void TAutomationManager::UpdateFilterGraphs() {
    const std::lock_guard lock(sync_);
    UpdateFilterGraphsLocked();
}

void TAutomationManager::UpdateFilterGraphsLocked() {
    // Starts with the former names and strikes out those that get a graph again. With A and B in
    // the engine and B now inactive, A is replaced and B is left over for removal. A rule whose
    // graph cannot be built loses its old one in the same way.
    std::set<std::string> stale = std::exchange(graphs_, {});
    for (const TAutoRule& rule : rules_) {
        if (!rule.HasFilterGraph())
            continue;
        const std::string name = rule.GetAlias();
        if (auto text = rule.active ? GraphOf(rule) : std::nullopt) {
            FilterEngine().ReplaceFilterGraph(name, std::move(*text));
            graphs_.insert(name);
            stale.erase(name);
        }
    }
    for (const std::string& name : stale)
        FilterEngine().RemoveFilterGraph(name);
}

void TAutomationManager::SetOnChange(std::function<void()> handler) {
    const std::lock_guard lock(sync_);
    onChange_ = std::move(handler);
}

TAutomationManager* AutoManager() {
    auto* module = FindService<AutomationModule>();
    return module && module->running ? &module->manager : nullptr;
}

void RegisterAutomation(Services& services) {
    // The registry is created once, here, and the filters that the factory makes share it.
    FilterFactory().RegisterFilter("TFilter_OdetteSource", [registry = std::make_shared<TGlobalOdetteSource>()] {
        return std::make_unique<TFilter_OdetteSource>(registry);
    });
    auto& automation = services.Add<AutomationModule>();
    const auto callback = [&automation](InitMode mode) {
        // Modes other than these two succeed without doing anything.
        if (mode == InitMode::INITMODE_FINALIZE)
            automation.Stop();
        return mode != InitMode::INITMODE_INIT || automation.Start();
    };
    OdetteInit().RegisterInitProc("AUTOMATION", TZazadiZAInitState::oisRegLoaded, callback, {"FilterEngine"});
}

} // namespace qx5
