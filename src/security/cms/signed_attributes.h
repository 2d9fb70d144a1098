#pragma once

#include "platform/date_time.h"
#include "security/cms/ber_reader.h"

namespace qx5::cms {

/// The attributes that a signature or a MAC covers in place of the content (RFC 5652, 5.3 and 11).
struct SignedAttributes {
    static SignedAttributes Make(BytesView digest, SystemTime signingTime);
    /// Reads the next element, whatever its implicit tag.
    static SignedAttributes Read(ber::Reader& reader);

    Bytes encoded; ///< as it is signed: with the tag of a SET
    std::optional<std::string> contentType;
    std::optional<Bytes> messageDigest;
    std::optional<SystemTime> signingTime;
};

} // namespace qx5::cms
