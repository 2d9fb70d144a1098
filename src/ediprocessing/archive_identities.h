#pragma once

#include "edi/messages/message_type.h"

#include <exception>
#include <optional>
#include <vector>

namespace qx5 {

class TMessageContainer;

/// What the archive stores of a file besides its bytes: how many messages it holds and the identification of each.
/// They are read from the split messages before the archive's lock is taken, so that the messages need not be held,
/// nor read, under it.
///
/// A reading that fails is kept and thrown again where the archive asks for that message, so that the store reports
/// it at the step where it would have read the message itself.
class ArchiveIdentities {
public:
    /// Of the container's messages: the first, and each of an interchange while the first has one. The container's
    /// selection moves.
    static ArchiveIdentities Read(TMessageContainer& container);

    int Count() const { return count_; }
    /// Of message `index`; none when it cannot be read. Throws what its reading threw.
    std::optional<UniqueInfo> Of(int index) const;

private:
    struct Reading {
        std::optional<UniqueInfo> info;
        std::exception_ptr failure;
    };

    int count_ = 0;
    std::vector<Reading> readings_; ///< up to the first that failed
};

} // namespace qx5
