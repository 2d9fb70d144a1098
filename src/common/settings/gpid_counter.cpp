#include "common/settings/gpid_counter.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <optional>
#include <string>

namespace qx5 {
namespace {

constexpr TGPID kBlockSize = 1000;
constexpr std::string_view kSection = "System|SysWatch";
constexpr Setting<TGPID> kLastGPID{"System|SysWatch|LastGPID", 0};

/// The write of any other setting may have been the one that found the counter's file damaged and began a new one.
bool CounterFileWasKeptAside() {
    return FileExists(DirMan().Locate(std::string(kSystemIniFile) + ".damaged"));
}

struct StoredId {
    TGPID last = 0;
    std::optional<std::string> warning{}; ///< for the log, once the source's lock is let go
};

/// When the counter is unreadable or lost, the clock gives a number above any that counting can have reached.
StoredId StoredLastId() {
    const auto now = std::chrono::duration_cast<Milliseconds>(SystemNow().time_since_epoch());
    try {
        for (const auto& [name, value] : Settings().GetValues(kSection))
            if (SameText(name, Tail(kLastGPID.path, "|")))
                return {value.AsInteger()};
        return {CounterFileWasKeptAside() ? now.count() : 0};
    } catch (const Exception& error) {
        return {now.count(), Format(TrCommon("The last process id cannot be read: %s"), error.what())};
    }
}

void Report(const StoredId& stored) {
    if (stored.warning)
        SysWatch().Warning(*stored.warning);
}

} // namespace

GPIDCounter::~GPIDCounter() {
    try {
        if (last_ >= reserved_)
            return;
        const StoredId stored = StoredLastId();
        Report(stored);
        if (stored.last == reserved_)
            Settings().Set(kLastGPID, last_);
    } catch (const std::exception& error) {
        SysWatch().Warning(Describe(error), kDetail);
    }
}

TGPID GPIDCounter::Next() {
    StoredId stored;
    TGPID id = 0;
    {
        const std::lock_guard lock(mutex_);
        if (last_ == reserved_) {
            stored = StoredLastId();
            Reserve(stored.last);
        }
        id = ++last_;
    }
    Report(stored);
    return id;
}

void GPIDCounter::Reserve(TGPID stored) {
    const TGPID last = std::max(last_, stored);
    try {
        Settings().Set(kLastGPID, last + kBlockSize);
        last_ = last;
    } catch (const std::exception&) {
        // A full disk must not stop the work that needs an id. Until the counter can be stored, ids come from the
        // clock, above any that counting can reach, so that none is issued twice even across a start. (Nothing is
        // logged here: logging may want an id itself.)
        const auto now = std::chrono::duration_cast<Milliseconds>(SystemNow().time_since_epoch());
        last_ = std::max(last, static_cast<TGPID>(now.count()));
    }
    reserved_ = last_ + kBlockSize;
}

} // namespace qx5
