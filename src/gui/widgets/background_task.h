#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace qx5 {

/// Runs `work` on a thread of its own while a progress box with Cancel keeps the screen alive; Cancel calls `cancel`,
/// which must make `work` return soon. Without `cancel` the box has no Cancel: the work cannot be stopped, and runs to
/// its end. Gives whether `work` ran to its end without being cancelled; an exception of `work` comes back on the
/// calling thread.
bool RunInBackground(QWidget* parent, const std::string& text, const std::function<void()>& work,
                     const std::function<void()>& cancel);

} // namespace qx5
