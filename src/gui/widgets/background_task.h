#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace qx5 {

/// Runs `work` on a thread of its own while a progress box with Cancel keeps the screen alive; Cancel calls `cancel`,
/// which must make `work` return soon. Gives whether `work` ran to its end without being cancelled; an exception of
/// `work` comes back on the calling thread.
bool RunInBackground(QWidget* parent, const std::string& text, const std::function<void()>& work,
                     const std::function<void()>& cancel);

} // namespace qx5
