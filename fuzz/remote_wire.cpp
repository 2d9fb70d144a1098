// An input is what a client sends on a request connection: flags and messages, one after another, with their
// streams. It is read as the server reads it, before and after the login.

#include "remote/wire.h"

namespace {

using namespace qx5;

void ReadAll(std::string_view input, const WireLimits& limits) {
    MemoryStream source{Bytes(input)};
    try {
        for (int message = 0; message < 64; ++message) {
            const std::int32_t flags = ReadFlags(source);
            if ((flags & static_cast<std::int32_t>(WireFlag::Message)) == 0)
                continue;
            const WireMessage read = ReadMessage(source, flags, limits);
            // What comes back must read as it went out.
            const Bytes again = EncodeMessage(read);
            MemoryStream echo(again);
            const WireMessage reread = ReadMessage(echo, ReadFlags(echo), WireLimits::Serving());
            if (reread.integers != read.integers || reread.text != read.text || reread.data != read.data)
                __builtin_trap();
            if (flags & static_cast<std::int32_t>(WireFlag::Stream)) {
                const std::int64_t size = ReadStreamSize(source);
                source.Seek(source.Position() + std::min<std::int64_t>(size, source.Size() - source.Position()));
            }
        }
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadAll(input, WireLimits::BeforeLogin());
    ReadAll(input, WireLimits::Serving());
    return 0;
}
