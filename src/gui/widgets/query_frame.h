#pragma once

#include <QWidget>
#include <string>

namespace qx5 {

/// Shows `frame` in a window of its own with "OK" and "Cancel"; true for OK. The frame stays the caller's.
bool QueryFrame(const std::string& title, int height, QWidget& frame, QWidget* owner, int width);

} // namespace qx5
