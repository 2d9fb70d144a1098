/*
 * Builds the core services on a data root, a temporary one if none is given, and replaces them on
 * `Restart`. Root and dialogs outlive that step, while services and log start anew.
 */
#include "common/support/core_fixture.h"

#include "common/dialogs/my_windows.h"
#include "common/events/odette_interface.h"
#include "common/startup/register_common.h"
#include "platform/main_loop.h"

#include <cstdlib>
#include <unistd.h>

namespace qx5::test {

/// A process id has at most 22 bits. The last byte is odd, which leaves the address above it for a second instance.
std::string LoopbackAddress() {
    const int pid = getpid();
    return Format("127.%d.%d.%d", 1 + pid / 127 / 256, pid / 127 % 256, 1 + pid % 127 * 2);
}

CoreServices::CoreServices() : CoreServices(Path()) {}

CoreServices::CoreServices(const Path& root) : given_(root) {
    if (given_.empty())
        root_.emplace();
    setenv("QX5_LISTEN_ADDRESS", LoopbackAddress().c_str(), 1);
    Restart();
}

void CoreServices::Restart() {
    services_.emplace();
    RegisterCommon(*services_, {.basePath = Root()});
    // Hooks into `SysWatch()`, so the services must be registered first.
    log_.emplace();
    MyWin().SetBack(dialogs_);
}

bool CoreServices::RunUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    return MainThread().RunUntil(condition, limit);
}

void CoreServices::ProcessEvents() {
    OdetteInterface().ProcessMessages(true);
    MainThread().ProcessPending();
}

Path CoreServices::PutFile(std::string_view storedPath, std::string_view bytes) {
    return Spit(DirMan().Decode(storedPath), bytes);
}

} // namespace qx5::test
