#pragma once

#include <thread>

namespace qx5 {

/// Qt's fonts and print system for a program without windows: they need an application object, but no display.
/// The object lives on a thread of its own, so that any thread may be the first to print.
class WindowlessQt {
public:
    /// Returns when Qt is ready. The process must not have an application object.
    WindowlessQt();
    ~WindowlessQt();

private:
    std::jthread thread_;
};

} // namespace qx5
