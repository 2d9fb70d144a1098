#pragma once

#include "platform/crypto.h"
#include "platform/stream.h"

#include <memory>

struct evp_mac_ctx_st;

namespace qx5 {

/// The HMAC (RFC 2104) of what is written to it. Throws `EPkiError`.
class HmacSink final : public Sink {
public:
    HmacSink(HashAlgorithm algorithm, BytesView key);

    void Write(BytesView data) override;
    /// Ends the calculation and compares, in a time that does not depend on the values.
    bool Matches(BytesView expected);

private:
    std::shared_ptr<evp_mac_ctx_st> context_;
};

} // namespace qx5
