#pragma once

#include "platform/path.h"
#include "platform/stream.h"

#include <optional>

namespace qx5 {

/// Ties secrets to this user and installation, by a random key in an owner-only file.
class DataProtection {
public:
    explicit DataProtection(Path keyFile) : keyFile_(std::move(keyFile)) {}

    /// Makes the key when there is none. A damaged key file throws and stays.
    Bytes Protect(BytesView secret) const;
    /// None when the data was changed, or protected with a key that is not here.
    std::optional<Bytes> Unprotect(BytesView data) const;

    /// Makes the key when there is none.
    void EnsureKey() const;
    /// For a format of one's own. Throws when the key file is missing or damaged.
    Bytes Key() const;

private:
    Path keyFile_;
};

} // namespace qx5
