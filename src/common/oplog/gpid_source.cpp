#include "common/oplog/gpid_source.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "platform/clock.h"
#include "platform/services.h"

namespace qx5 {
namespace {

constexpr TGPID kBlockSize = 1000;
constexpr Setting<TGPID> kLastGPID{"System|SysWatch|LastGPID", 0};

/// When the counter is unreadable, the clock gives a number above any that counting can have reached.
TGPID StoredLastId() {
    if (!Settings().ValueExists(kLastGPID.path))
        return 0;
    const auto now = std::chrono::duration_cast<Milliseconds>(SystemNow().time_since_epoch());
    return Settings().GetGlobalDef(kLastGPID.path, TGPID{now.count()});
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
