/*
 * Loads the test CAPI library at run time and forwards each switch through a function pointer
 * looked up by name. The constructor resolves every pointer before it configures the network, so a
 * finished object can call them all; a missing library or symbol throws instead. MakeCapiInfo
 * opens the same path again for a TCapiInfo.
 */
#include "oftp/support/test_capi.h"

#include "support/locations.h"

#include <dlfcn.h>

#include <stdexcept>

namespace qx5::test {

namespace {

template <typename Function>
Function Symbol(void* handle, const char* name) {
    auto* function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        throw std::runtime_error(std::string("test CAPI library lacks ") + name);
    return function;
}

} // namespace

TestCapi::TestCapi(Network network) : handle_(dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_)
        throw std::runtime_error(std::string("test CAPI library: ") + dlerror());
    // dlsym knows no types: the member's declaration alone fixes the signature, so it must match
    // the library's function.
    configure_ = Symbol<decltype(configure_)>(handle_, "qx5_test_capi_configure");
    inject_ = Symbol<decltype(inject_)>(handle_, "qx5_test_capi_inject");
    resetB3_ = Symbol<decltype(resetB3_)>(handle_, "qx5_test_capi_reset_b3");
    fillSendQueue_ = Symbol<decltype(fillSendQueue_)>(handle_, "qx5_test_capi_fill_send_queue");
    waiting_ = Symbol<decltype(waiting_)>(handle_, "qx5_test_capi_waiting");
    configure_(network.controllers, network.channels, network.v42bis ? 1 : 0);
}

TestCapi::~TestCapi() {
    dlclose(handle_);
}

Path TestCapi::LibraryPath() {
    return BuildDir() / "test-bin" / "libqx5_test_capi.so";
}

std::unique_ptr<oftp::TCapiInfo> TestCapi::MakeCapiInfo() const {
    std::string why;
    auto library = CapiLibrary::Open(why, LibraryPath().string());
    if (!library)
        throw std::runtime_error("test CAPI library: " + why);
    return std::make_unique<oftp::TCapiInfo>(std::move(library));
}

void TestCapi::Inject(unsigned applId, std::span<const std::uint8_t> message) const {
    // Only the pointer is passed and the span's size is dropped, so the message must state its own
    // length, as a CAPI message does in its first two bytes.
    inject_(applId, message.data());
}

void TestCapi::ResetB3(unsigned applId) const {
    resetB3_(applId);
}

void TestCapi::FillSendQueue(unsigned applId, unsigned count) const {
    fillSendQueue_(applId, count);
}

unsigned TestCapi::Waiting(unsigned applId) const {
    return waiting_(applId);
}

} // namespace qx5::test
