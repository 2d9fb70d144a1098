#pragma once

#include <QString>

#include <string>

namespace qx5 {

/// Our texts are UTF-8; this is how they reach a widget.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

/// A tooltip of plain text that wraps to a readable width, as Qt wraps only rich text; line ends stay.
inline QString WrappedTip(const std::string& text) {
    if (text.empty())
        return {};
    return "<p>" + Q(text).toHtmlEscaped().replace('\n', "<br>") + "</p>";
}

} // namespace qx5
