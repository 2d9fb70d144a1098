#pragma once

#include <chrono>
#include <functional>

namespace qx5::test {

/// Whether `condition` became true. The limit, in real time, only ends a test that has failed anyway.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition,
                             std::chrono::seconds limit = std::chrono::seconds(60));

} // namespace qx5::test
