#pragma once

#include <QString>

#include <string>

namespace qx5 {

/// Our texts are UTF-8; this is how they reach a widget.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace qx5
