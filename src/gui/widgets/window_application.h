#pragma once

#include <QApplication>

#include <optional>

namespace qx5 {

/// Whether there is a display for windows: the environment names one (a Qt platform, an X display or a Wayland one),
/// or the command line chooses a platform with `-platform`, and the toolkit can open it. A display that is named but
/// cannot be opened (its server is gone, say) counts as none, where Qt would end the program.
bool DisplayPresent(int argc, char** argv);

/// Makes the application object for windows under the program's `name`. The C library's locale stays as it was, so
/// that numbers and dates follow the language setting, not the environment.
void MakeWindowApplication(std::optional<QApplication>& application, int& argc, char** argv, const char* name);

} // namespace qx5
