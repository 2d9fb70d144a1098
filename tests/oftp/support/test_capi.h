#pragma once

#include "oftp/capi/capi_info.h"
#include "platform/path.h"

#include <memory>
#include <span>

namespace qx5::test {

/// The CAPI library of the tests (its own small ISDN network in this process), and the switches it offers them.
/// Making one starts a new network.
class TestCapi {
public:
    struct Network {
        unsigned controllers = 1;
        unsigned channels = 2; ///< B channels of each controller
        bool v42bis = true;
    };
    explicit TestCapi(Network network);
    TestCapi() : TestCapi(Network{}) {}
    ~TestCapi();

    /// Where the library lies: what `QX5_CAPI_LIBRARY` names for the programs of a test.
    static Path LibraryPath();
    /// A `TCapiInfo` over this library.
    std::unique_ptr<oftp::TCapiInfo> MakeCapiInfo() const;

    /// Hands `message` to the application as if its controller had sent it.
    void Inject(unsigned applId, std::span<const std::uint8_t> message) const;
    /// The network resets the application's logical connection.
    void ResetB3(unsigned applId) const;
    /// The next `count` puts of the application find CAPI's send queue full.
    void FillSendQueue(unsigned applId, unsigned count) const;
    unsigned Waiting(unsigned applId) const;

private:
    void* handle_;
    void (*configure_)(unsigned, unsigned, int);
    void (*inject_)(unsigned, const unsigned char*);
    void (*resetB3_)(unsigned);
    void (*fillSendQueue_)(unsigned, unsigned);
    unsigned (*waiting_)(unsigned);
};

} // namespace qx5::test
