/*
 * Loads the CAPI driver library at run time and forwards calls to it through a table of function
 * pointers. Open either finds all entry points and passes the handle to a CapiLibrary, which
 * closes it at its end, or closes it itself and gives the reason. The pointers are valid only
 * while the library is loaded, so no call may run on once the object is being destroyed.
 */
#include "platform/system/capi_library.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <cstdlib>

namespace qx5 {

namespace {

template <typename Function>
bool Find(void* handle, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        missing = name;
    return function != nullptr;
}

// An explicit path wins over the environment variable, and that over the default name. A variable
// set to an empty text counts as not set.
std::string LibraryPath(std::string path) {
    if (!path.empty())
        return path;
    const char* chosen = std::getenv(kCapiLibraryVariable);
    return chosen && *chosen ? chosen : kCapiLibraryName;
}

} // namespace

std::unique_ptr<CapiLibrary> CapiLibrary::Open(std::string& why, std::string path) {
    path = LibraryPath(std::move(path));
    // RTLD_NOW makes unresolved functions of the library fail here, with a reason, and not at a
    // later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : path;
        return nullptr;
    }
    CapiFunctions f;
    std::string missing;
    // The chain stops at the first name not found, so `missing` holds exactly that one.
    if (Find(handle, "capi20_isinstalled", f.isInstalled, missing) &&
        Find(handle, "capi20_register", f.registerApplication, missing) &&
        Find(handle, "capi20_release", f.release, missing) &&
        Find(handle, "capi20_put_message", f.putMessage, missing) &&
        Find(handle, "capi20_get_message", f.getMessage, missing) &&
        Find(handle, "capi20_waitformessage", f.waitForMessage, missing) &&
        Find(handle, "capi20_get_profile", f.getProfile, missing))
        return std::make_unique<CapiLibrary>(f, handle);
    why = path + ": " + missing + " is missing";
    dlclose(handle);
    return nullptr;
}

CapiLibrary::CapiLibrary(CapiFunctions functions, void* handle) : functions_(functions), handle_(handle) {}

CapiLibrary::~CapiLibrary() {
    if (handle_)
        dlclose(handle_);
}

CapiResult CapiLibrary::IsInstalled() const {
    return functions_.isInstalled();
}

CapiLibrary::Registration CapiLibrary::Register(unsigned maxLogicalConnections, unsigned maxBDataBlocks,
                                                unsigned maxBDataLength) const {
    Registration registration;
    registration.result =
        functions_.registerApplication(maxLogicalConnections, maxBDataBlocks, maxBDataLength, &registration.applId);
    return registration;
}

CapiResult CapiLibrary::Release(unsigned applId) const {
    return functions_.release(applId);
}

// Only the address goes to the library, which takes the length from the message's first two bytes;
// the size of the span is not passed on.
CapiResult CapiLibrary::PutMessage(unsigned applId, std::span<const std::uint8_t> message) const {
    // The binding takes a pointer to non-const bytes; CAPI only reads them.
    return functions_.putMessage(applId, const_cast<unsigned char*>(message.data()));
}

CapiFetched CapiLibrary::GetMessage(unsigned applId) const {
    unsigned char* message = nullptr;
    CapiFetched fetched;
    fetched.result = functions_.getMessage(applId, &message);
    if (fetched.result == 0 && message) {
        // A message starts with its total length, low byte first: 0x08 0x01 means 264 bytes.
        const std::size_t length = message[0] | (message[1] << 8);
        fetched.message = {message, length};
    }
    return fetched;
}

CapiResult CapiLibrary::WaitForMessage(unsigned applId, std::chrono::milliseconds timeout) const {
    // Microseconds must stay below a million, so 1500 ms become 1 s and 500000 µs.
    timeval wait{.tv_sec = static_cast<time_t>(timeout.count() / 1000),
                 .tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    return functions_.waitForMessage(applId, &wait);
}

CapiResult CapiLibrary::GetProfile(unsigned controller, CapiProfileBytes& profile) const {
    return functions_.getProfile(controller, profile.data());
}

} // namespace qx5
