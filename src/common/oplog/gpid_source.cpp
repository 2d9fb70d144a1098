#include "common/oplog/gpid_source.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace qx5 {
namespace {

constexpr TGPID kBlockSize = 1000;
constexpr std::string_view kSection = "System|SysWatch";
constexpr Setting<TGPID> kLastGPID{"System|SysWatch|LastGPID", 0};

/// When the counter is unreadable, the clock gives a number above any that counting can have reached.
TGPID StoredLastId() {
    const auto now = std::chrono::duration_cast<Milliseconds>(SystemNow().time_since_epoch());
    try {
        for (const auto& [name, value] : Settings().GetValues(kSection))
            if (SameText(name, Tail(kLastGPID.path, "|")))
                return value.AsInteger();
        return 0;
    } catch (const Exception& error) {
        SysWatch().Warning(Format(TrCommon("The last process id cannot be read: %s"), error.what()));
        return now.count();
    }
}

} // namespace

GPIDSource::~GPIDSource() {
    try {
        if (last_ < reserved_ && StoredLastId() == reserved_)
            Settings().Set(kLastGPID, last_);
    } catch (const std::exception& error) {
        SysWatch().Warning(Describe(error), kDetail);
    }
}

TGPID GPIDSource::Next() {
    const std::lock_guard lock(mutex_);
    if (last_ == reserved_)
        Reserve();
    return ++last_;
}

void GPIDSource::Reserve() {
    const TGPID last = std::max(last_, StoredLastId());
    Settings().Set(kLastGPID, last + kBlockSize);
    last_ = last;
    reserved_ = last + kBlockSize;
}

TGPID IssueGPID() {
    return Service<GPIDSource>().Next();
}

} // namespace qx5
