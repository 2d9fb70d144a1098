#pragma once

#include "platform/path.h"
#include "platform/stream.h"

namespace qx5 {

/// Ties secrets to this user and installation, by a random key in an owner-only file.
class DataProtection {
public:
    explicit DataProtection(Path keyFile) : keyFile_(std::move(keyFile)) {}

    /// Makes the key when there is none.
    void EnsureKey() const;
    /// Throws when the key file is missing or damaged.
    Bytes Key() const;

private:
    Path keyFile_;
};

} // namespace qx5
