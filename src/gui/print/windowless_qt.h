#pragma once

#include <array>
#include <memory>
#include <string>

class QGuiApplication;

namespace qx5 {

/// Qt's fonts and print system for a program without windows: they need an application object, but no display.
/// Make it on the main thread before other threads start, and keep it for the whole run: Qt's plugins outlive the
/// application object and stay bound to the thread that made it, so a thread that ended before the program would
/// leave them pointing at freed memory when they go at exit.
class WindowlessQt {
public:
    WindowlessQt();
    ~WindowlessQt();
    WindowlessQt(const WindowlessQt&) = delete;
    WindowlessQt& operator=(const WindowlessQt&) = delete;

private:
    // Qt reads its arguments for as long as the application object lives.
    std::array<std::string, 3> words_{"qx5", "-platform", "offscreen"};
    std::array<char*, 4> argv_{words_[0].data(), words_[1].data(), words_[2].data(), nullptr};
    int argc_ = 3;
    std::unique_ptr<QGuiApplication> application_;
};

} // namespace qx5
