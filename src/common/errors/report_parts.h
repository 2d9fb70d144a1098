#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx5 {

/// The parts of a report's text that an `InternalErrors` code or an abort reason names: a file and the folder it went
/// to, a partner and the address it called from, two protocol versions. They travel as they are to where the report
/// is worded; only where a report leaves as one text (to a remote client, into a stored line) are they joined by
/// "|", and `Of` takes such a text apart again.
class ReportParts {
public:
    ReportParts() = default;
    ReportParts(std::initializer_list<std::string_view> parts);
    /// A text of one part, whatever it holds.
    ReportParts(std::string text) { parts_.push_back(std::move(text)); }
    ReportParts(std::string_view text) : ReportParts(std::string(text)) {}
    ReportParts(const char* text) : ReportParts(std::string(text)) {}
    /// The parts of a text that travelled joined; one without a bar is a single part.
    static ReportParts Of(std::string_view text);

    std::size_t Count() const { return parts_.size(); }
    /// The part at `index`, empty where there is none.
    std::string_view At(std::size_t index) const;
    /// The parts from `index` on, joined again: all that follows a bar, where the last part may hold bars of its own.
    std::string From(std::size_t index) const;
    /// The text that travels.
    std::string Joined() const { return From(0); }

    friend bool operator==(const ReportParts&, const ReportParts&) = default;

private:
    std::vector<std::string> parts_;
};

} // namespace qx5
