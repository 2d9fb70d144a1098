/*
 * Sets up the EDI module and drives its import timer and queue. Construction defines the settings,
 * mirrors three of them as variables of the EDI operation and hooks the callbacks; DoInit then
 * opens the store and starts the timer. Changes to settings or rules are posted to the module
 * instead of being handled inside the callback. The queue work is left to `arrivals_`, which calls
 * back through the host methods to pause the timer, post its steps and report the end of a batch.
 */
#include "ediprocessing/edi_auto_convert.h"

#include "automation/automation_manager.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/protocol_patterns.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/prefilter.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/model/msg_class_list.h"
#include "edi/xml/proc_instr.h"
#include "ediprocessing/arrival_checks.h"
#include "ediprocessing/edi_settings.h"
#include "filterengine/filters/ebcdic.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text_match.h"

namespace qx5 {

// EdiArrivals keeps references to the operation, the store, the printing, the export and this
// object, so they must outlive it. Its constructor only stores them, which is why `*this` can be
// passed this early.
TEDIAutoConvert::TEDIAutoConvert(Queue queue)
    : ediOp_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "EDI")),
      arrivals_(std::move(queue), ediOp_.Get(), store_, printing_, export_, *this) {
    DeclareSettings();
    ediOp_->SetOnVarChanged([this](const std::string& name) { SWOpVarsChanged(name); });
    if (auto* protocol = FindService<IProtocolPatterns>())
        for (const std::string_view pattern : {"*|EDI|*", "BASE|EDIUser|*"}) {
            protocol->AddPattern(pattern);
            // Kept so that the destructor removes exactly the patterns added here.
            protocolPatterns_.emplace_back(pattern);
        }
    SetActionLog(Settings().Get(kEdiActionLog));
    if (TAutomationManager* automation = AutoManager())
        automation->SetOnChange([this] { PostToSelf([this] { AutoRulesChanged(); }); });
}

TEDIAutoConvert::~TEDIAutoConvert() {
    // The callbacks and the timer capture `this`, so they are detached before the members go; a
    // late call would otherwise reach a destroyed object.
    ediOp_->SetOnVarChanged({});
    if (TAutomationManager* automation = AutoManager())
        automation->SetOnChange({});
    EnableImportTimer(false);
    subscriptions_.clear();
    actionLog_.reset();
    if (auto* protocol = FindService<IProtocolPatterns>())
        for (const std::string& pattern : protocolPatterns_)
            protocol->RemovePattern(pattern);
}

void TEDIAutoConvert::DeclareSettings() {
    const std::string path = ediOp_->GetIDPath();
    Settings().DefSetting(kEdiActionLog, path + ".ActionLog");
    Settings().DefSetting(kEdiAlwaysSplitMsgs);
    Settings().DefSetting(kEdiAutoConv, path + ".AutoConv");
    Settings().DefSetting(kEdiImportTimerIntervall, path + ".ImportTimerIntervall");
    for (const auto& setting : {kEdiEdifactUNA, kEdiPrinterFallback, kEdiDeleteMsgs})
        Settings().DefSetting(setting);
    for (const auto& setting : {kEdiDeleteAfter, kEdiMaxDBSize, kEdiMaxEntries})
        Settings().DefSetting(setting);
    // SWOpVarsChanged compares against these three names, so a change here needs the same change
    // there.
    ediOp_->AddVar("ActionLog", Settings().Get(kEdiActionLog));
    ediOp_->AddVar("AutoConv", Settings().Get(kEdiAutoConv));
    ediOp_->AddVar("ImportTimerIntervall", Settings().Get(kEdiImportTimerIntervall));
}

void TEDIAutoConvert::SWOpVarsChanged(const std::string& name) {
    // Variables change on whatever thread wrote the setting; the module is the main thread's.
    PostToSelf([this, name] {
        // The setting is read when the task runs, not when the change is announced, so after
        // several quick changes the latest value counts.
        if (name == "ActionLog")
            SetActionLog(Settings().Get(kEdiActionLog));
        else if (name == "AutoConv" || name == "ImportTimerIntervall")
            RestoreImportTimer();
    });
}

void TEDIAutoConvert::SetActionLog(bool on) {
    if (on && !actionLog_)
        actionLog_ = std::make_unique<TSysWatchActionLog>(DirMan().Decode("$LOG$\\action.log"));
    else if (!on)
        actionLog_.reset();
}

// Asking for the state that already holds does nothing, so a running timer keeps its old interval.
void TEDIAutoConvert::EnableImportTimer(bool on) {
    if (importTimer_ && !on) {
        MainThread().StopTimer(*importTimer_);
        importTimer_.reset();
    } else if (on && !importTimer_) {
        // An interval of 0 or less becomes one second.
        const auto interval = std::chrono::seconds(std::max(1, Settings().Get(kEdiImportTimerIntervall)));
        importTimer_ = MainThread().StartTimer(interval, [this] { ImportTimerOnTimer(); });
    }
}

// Stopped first so that a changed interval takes effect; with AutoConv off the timer then stays
// stopped.
void TEDIAutoConvert::RestoreImportTimer() {
    EnableImportTimer(false);
    EnableImportTimer(Settings().Get(kEdiAutoConv));
}

void TEDIAutoConvert::DoInit() {
    // Opened first, so that the timer started here cannot tick before the store is open.
    store_.Open();
    RestoreImportTimer();
}

// The queue.

void TEDIAutoConvert::CheckEDIQueue() {
    if (bImportTimerProcActive_)
        return;
    // Stays set across all posted steps of a batch until BatchDone clears it, so timer ticks in
    // between cannot start a second batch.
    bImportTimerProcActive_ = true;
    arrivals_.TakeBatch();
}

void TEDIAutoConvert::PauseImports() {
    EnableImportTimer(false);
}

// Goes by the current setting, not by the state before the pause: if AutoConv was switched off
// meanwhile, the timer stays off.
void TEDIAutoConvert::ResumeImports() {
    RestoreImportTimer();
}

void TEDIAutoConvert::Post(std::function<void()> task) {
    PostToSelf(std::move(task));
}

void TEDIAutoConvert::BatchDone(bool moreWait) {
    // Must be cleared for the posted CheckEDIQueue, which would otherwise return without taking a
    // batch.
    bImportTimerProcActive_ = false;
    if (moreWait) // a batch is followed at once by the next while work remains
        PostToSelf([this] { CheckEDIQueue(); });
}

} // namespace qx5
