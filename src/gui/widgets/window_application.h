#pragma once

#include <QApplication>

#include <optional>

namespace qx5 {

/// Whether the environment names a display: a Qt platform, an X display or a Wayland one.
bool DisplayPresent();

/// Makes the application object for windows under the program's `name`. The C library's locale stays as it was, so
/// that numbers and dates follow the language setting, not the environment.
void MakeWindowApplication(std::optional<QApplication>& application, int& argc, char** argv, const char* name);

} // namespace qx5
