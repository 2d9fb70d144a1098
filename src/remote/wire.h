#pragma once

#include "platform/error.h"
#include "platform/stream.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx5 {

/// Every date text that the remote interface writes, whatever the operator's formats.
inline constexpr std::string_view kWireDate = "YYYY-MM-DD hh:mm:ss";

/// The parts that a message of the remote interface may carry. Framing integers are big-endian; the integer block
/// and the time stamp are little-endian, as clients have always sent them.
enum class WireFlag : std::int32_t {
    Message = 1,
    Param = 2,
    Text = 4,
    Integers = 8,
    Data = 16,
    Stream = 32,
    TimeStamp = 64,
};

/// A request or a result. `text` holds Windows-1252 bytes.
struct WireMessage {
    std::int32_t module = 0;
    std::int32_t function = 0;
    Bytes param;
    Bytes text;
    std::vector<std::int64_t> integers;
    Bytes data;
    double timeStamp = 0; ///< days since 30 December 1899; 0 for none

    /// 0 for integers that were not sent.
    std::int64_t Integer(std::size_t index) const { return index < integers.size() ? integers[index] : 0; }
    void SetInteger(std::size_t index, std::int64_t value);
    /// Empties every part but module and function.
    void ClearParts();
};

/// A framing that no client may send: the connection ends.
class EWireError : public Exception {
public:
    using Exception::Exception;
};

/// How much one part of a request may hold: small until the client has logged in.
struct WireLimits {
    std::size_t partBytes;

    static WireLimits BeforeLogin() { return {64 * 1024}; }
    static WireLimits Serving() { return {16 * 1024 * 1024}; }
};

/// The header of what a client sends: its flags.
std::int32_t ReadFlags(Source& source);
/// The rest of a request whose flags have the message bit. A stream part is not read; its size follows it on the
/// wire and is read by `ReadStreamSize`. Memory grows only with the bytes that arrive. Throws `EWireError`.
WireMessage ReadMessage(Source& source, std::int32_t flags, const WireLimits& limits);
/// Throws `EWireError` for a negative size.
std::int64_t ReadStreamSize(Source& source);

/// A result or event, without its stream; `streamSize` sets the stream bit and writes the size last.
Bytes EncodeMessage(const WireMessage& message, std::optional<std::int64_t> streamSize = {});
/// The reply of a function that was not handled.
Bytes EncodeNotHandled();
Bytes EncodeInt32(std::int32_t value);

} // namespace qx5
