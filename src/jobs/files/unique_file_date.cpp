#include "jobs/files/unique_file_date.h"

#include "common/registry.h"
#include "platform/clock.h"
#include "platform/error.h"

namespace qx5 {

TUniqueFiledate& UniqueFileDate() {
    return Service<TUniqueFiledate>();
}

DateTime TUniqueFiledate::NextLocked(std::string_view key) {
    using namespace std::chrono_literals;
    const std::string registryKey = std::string(kRegistryRoot) + "\\Timestamps";
    DateTime& last = last_[std::string(key)];
    try {
        last = std::max(last, DateTime::FromSerial(Registry().ReadAs<double>(registryKey, key).value_or(0)));
    } catch (const Exception&) {
        // A transfer does not fail for want of the last run's stamp.
    }
    const DateTime now = Now();
    last = last + 1700ms < now ? now : last + 2100ms;
    try {
        Registry().Write(registryKey, key, last.ToSerial());
    } catch (const Exception&) {
        // The stamp is still unique within this run.
    }
    return last;
}

} // namespace qx5
