#pragma once

#include "platform/path.h"

#include <QWidget>
#include <string>

namespace qx5 {

/// Hands a file or a folder to the program that the desktop opens it with (xdg-open). Where the desktop has none, or
/// xdg-open is not installed, the operator learns it in a window: `missing` says in the operator's words what is
/// missing ("No file manager is set up ..."), and the window adds where the file or folder lies, so that it can be
/// opened by hand. The window does not wait for the desktop's answer, which is heeded while `asker` lives.
void OpenOnDesktop(QWidget& asker, const Path& target, const std::string& missing);

} // namespace qx5
