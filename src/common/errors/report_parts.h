#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// The parts of a report's text that an `InternalErrors` code or an abort reason names: a file and the folder it went
/// to, a partner and the address it called from, two protocol versions. They travel as one text with the parts
/// joined by "|", as screens, the transfer protocol and remote clients receive it, and the wording of the report takes
/// them apart again.
class ReportParts {
public:
    ReportParts(std::initializer_list<std::string_view> parts);
    /// The parts of a text that travelled; one without a bar is a single part.
    static ReportParts Of(std::string_view text);

    std::size_t Count() const { return parts_.size(); }
    /// The part at `index`, empty where there is none.
    std::string_view At(std::size_t index) const;
    /// The parts from `index` on, joined again: all that follows a bar, where the last part may hold bars of its own.
    std::string From(std::size_t index) const;
    /// The text that travels.
    std::string Joined() const { return From(0); }

private:
    std::vector<std::string> parts_;
};

} // namespace qx5
