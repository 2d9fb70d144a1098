#pragma once

#include "platform/format.h"
#include "platform/xml/xml.h"

#include <algorithm>

namespace qx5 {

/// Text that is not well-formed XML, with the place of the first fault.
class EXmlParseError : public EXmlError {
public:
    EXmlParseError(int line, int column, std::string reason)
        : EXmlError(Format(Tr("XML error in line %d: %s"), line, reason)), line_(line), column_(column),
          reason_(std::move(reason)) {}

    int Line() const { return line_; }
    int Column() const { return column_; }
    const std::string& Reason() const { return reason_; }

    /// Fills `pattern` with line, column, reason and the start of that line of `document`.
    std::string Describe(std::string_view pattern, BytesView document) const {
        for (int line = 1; line < line_ && !document.empty(); ++line)
            document.remove_prefix(std::min(document.find('\n'), document.size() - 1) + 1);
        std::string source(document.substr(0, std::min<std::size_t>(document.find_first_of("\r\n"), 80)));
        std::ranges::replace_if(
            source, [](char c) { return c < ' ' || c > '~'; }, '?');
        return Format(pattern, line_, column_, reason_, source);
    }

private:
    int line_;
    int column_;
    std::string reason_;
};

} // namespace qx5
