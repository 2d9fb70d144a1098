#pragma once

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "common/support/log_recorder.h"
#include "common/support/scripted_dialogs.h"
#include "platform/services.h"
#include "support/files.h"

#include <gmock/gmock.h>

namespace qx5::test {

/// The address in 127.0.0.0/8 that belongs to this process, so that tests running side by side can use the same ports.
std::string LoopbackAddress();

/// A data root of its own with all core services on it; the creating thread is the main thread. Listeners are
/// narrowed to `LoopbackAddress()`. For benchmarks and fuzz targets; tests derive from `CoreTest`.
class CoreServices {
public:
    CoreServices();
    /// On a data root that outlives these services, as each start of the program finds its own.
    explicit CoreServices(const Path& root);

    const Path& Root() const { return root_ ? root_->Get() : given_; }
    /// For the `Register...()` functions of higher floors.
    Services& GetServices() { return *services_; }
    /// All that was logged since the start, or the last `Restart`.
    LogRecorder& Log() { return *log_; }
    ScriptedDialogs& Dialogs() { return *dialogs_; }

    /// Ends every service, those of higher floors too, and starts the core services again on the same root.
    void Restart();
    /// Runs the main loop, and so delivers events, until `condition` holds. The limit only ends a test that has failed.
    [[nodiscard]] bool RunUntil(const std::function<bool()>& condition,
                                std::chrono::seconds limit = std::chrono::seconds(60));
    /// Delivers the events and main-loop calls that are queued now.
    void ProcessEvents();
    /// Writes a file such as "$PREF$\\Odette.ini", with its folder, and gives its native path.
    Path PutFile(std::string_view storedPath, std::string_view bytes);

private:
    Path given_;
    std::optional<TempDir> root_; ///< only where no root was given: a process that is killed removes nothing
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::optional<LogRecorder> log_;
    std::optional<Services> services_;
};

/// The base of every test fixture that needs `Settings()`, `DirMan()`, `SysWatch()` and the like.
///
///     class JobListTest : public test::CoreTest {
///     protected:
///         JobListTest() { RegisterJobs(GetServices()); }
///     };
class CoreTest : public ::testing::Test, protected CoreServices {};

} // namespace qx5::test
