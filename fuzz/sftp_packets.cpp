// Feeds requests to the server side of an SFTP session, a partner's view of its folders. Whatever the client
// sends, the session answers or throws `EWireFormatError`, and nothing appears outside the partner's folders.

#include "common/support/core_fixture.h"
#include "filterengine/register.h"
#include "platform/files.h"
#include "sftp/sftp_server_session.h"

#include <cstdlib>

using namespace qx5;

namespace {

struct FuzzServices {
    FuzzServices() {
        RegisterFilterEngine(core.GetServices(), {});
        test::Spit(core.Root() / "Out" / "a.txt", "the partner's file");
        test::Spit(core.Root() / "Out" / "b.bin", std::string(70000, 'b'));
    }
    test::CoreServices core;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Left alive: ending it after the libraries have shut down at exit would fail. Its data root goes at exit, so that
    // a run leaves nothing behind.
    static auto& services = *new FuzzServices;
    [[maybe_unused]] static const int removesRoot = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(services.core.Root(), ignored);
    });
    const Path root = services.core.Root();
    {
        SftpServerSession session({.keyCode = "SFTP00000001",
                                   .name = "Peer",
                                   .localUser = "edi01",
                                   .inDir = root / "In",
                                   .outDir = root / "Out",
                                   .ediActive = true},
                                  ConnectionId{1}, 1, "5.0");
        try {
            session.Feed({reinterpret_cast<const char*>(data), size});
        } catch (const EWireFormatError&) {
        }
    }
    // Whatever arrived is thrown away, so that every input starts alike.
    if (DirectoryExists(root / "In"))
        std::filesystem::remove_all(root / "In");
    services.core.ProcessEvents();
    services.core.Log().Clear();
    return 0;
}
