#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// The text with U+FFFD in place of whatever XML cannot hold: control characters and broken UTF-8.
std::string XmlStorable(std::string_view text);

/// Appends the text as `XmlDocument::Save` writes an element's text with CR LF line ends: stored as `XmlStorable`
/// does, with "&", "<", ">" and CR as references and each LF as CR LF. For writers that make no tree.
void AppendXmlContent(std::string& out, std::string_view text);

/// Throws `EXmlError` unless the text can name an element.
void CheckXmlName(std::string_view name);

} // namespace qx5
