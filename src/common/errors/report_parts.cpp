#include "common/errors/report_parts.h"

namespace qx5 {

ReportParts::ReportParts(std::initializer_list<std::string_view> parts) : parts_(parts.begin(), parts.end()) {}

ReportParts ReportParts::Of(std::string_view text) {
    ReportParts parts{};
    for (std::size_t start = 0;;) {
        const std::size_t bar = text.find('|', start);
        parts.parts_.emplace_back(text.substr(start, bar == text.npos ? text.npos : bar - start));
        if (bar == text.npos)
            return parts;
        start = bar + 1;
    }
}

std::string_view ReportParts::At(std::size_t index) const {
    return index < parts_.size() ? std::string_view(parts_[index]) : std::string_view();
}

std::string ReportParts::From(std::size_t index) const {
    std::string text;
    for (std::size_t i = index; i < parts_.size(); ++i)
        text.append(i == index ? "" : "|").append(parts_[i]);
    return text;
}

} // namespace qx5
