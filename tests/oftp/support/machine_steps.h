#pragma once

#include "oftp/protocol/odette_machine.h"

#include <utility>

namespace qx5::test {

/// Asks `machine` for `request` where the test does not look at what it tells: a step of the partner that the test
/// plays, or one whose outcome the polls that follow show.
inline void Ask(OdetteObj& machine, oftp::Request request) {
    static_cast<void>(machine.Handle(std::move(request)));
}

} // namespace qx5::test
