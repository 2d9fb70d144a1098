#include "common/errors/report_parts.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// The texts below are those that remote screens have always read: each form keeps its parts in this order, and
// where a field is missing its part is empty or left out, never moved.

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string Unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

} // namespace

ReportParts::ReportParts(const report::FileMove& move) : parts_{move.file, move.folder} {
    if (!move.error.empty())
        parts_.push_back(move.error);
}

ReportParts::ReportParts(const report::FileFault& fault) : parts_{fault.file} {
    if (!fault.error.empty())
        parts_.push_back(fault.error);
}

ReportParts::ReportParts(const report::Renamed& renamed) : parts_{renamed.from, renamed.to} {}

ReportParts::ReportParts(const report::MissingFolder& missing) : parts_{missing.folder, missing.reason} {}

ReportParts::ReportParts(const report::WrongCaller& caller) : parts_{caller.partner, caller.address} {}

// Screens tell a shared Odette ID by the empty second part.
ReportParts::ReportParts(const report::WrongPassword& login) : parts_{login.partner} {
    if (login.sharedId)
        parts_.emplace_back();
}

// Both IDs in quotes with an empty part between them; an empty pair of quotes where no partner has a similar one.
ReportParts::ReportParts(const report::UnknownId& unknown)
    : parts_{Quoted(unknown.received), "", Quoted(unknown.similar.value_or(""))} {}

// One comma text of the limit and the files, which the remote screens take apart themselves.
ReportParts::ReportParts(const report::DialLimit& limit) {
    std::vector<std::string> items{Format("%d", limit.attempts)};
    items.insert(items.end(), limit.files.begin(), limit.files.end());
    parts_.push_back(ToCommaText(items));
}

ReportParts::ReportParts(const report::Versions& versions) : parts_{versions.theirs, versions.own} {}

ReportParts::ReportParts(const report::OtherId& ids) : parts_{ids.received, ids.expected} {}

ReportParts ReportParts::Of(std::string_view joined) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t bar = joined.find('|', start);
        parts.emplace_back(joined.substr(start, bar == joined.npos ? joined.npos : bar - start));
        if (bar == joined.npos)
            return ReportParts(std::move(parts));
        start = bar + 1;
    }
}

std::string ReportParts::Joined() const {
    return From(0);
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

template <>
report::FileMove ReportParts::As() const {
    return {std::string(At(0)), std::string(At(1)), From(2)};
}

template <>
report::FileFault ReportParts::As() const {
    return {std::string(At(0)), From(1)};
}

template <>
report::Renamed ReportParts::As() const {
    return {std::string(At(0)), From(1)};
}

template <>
report::MissingFolder ReportParts::As() const {
    return {std::string(At(0)), From(1)};
}

template <>
report::WrongCaller ReportParts::As() const {
    return {std::string(At(0)), From(1)};
}

template <>
report::WrongPassword ReportParts::As() const {
    return {std::string(At(0)), parts_.size() > 1};
}

template <>
report::UnknownId ReportParts::As() const {
    report::UnknownId unknown{Unquoted(At(0)), std::nullopt};
    if (parts_.size() > 1)
        if (std::string similar = Unquoted(parts_.back()); !similar.empty())
            unknown.similar = std::move(similar);
    return unknown;
}

template <>
report::DialLimit ReportParts::As() const {
    std::vector<std::string> items = ParseCommaText(Joined());
    if (items.empty())
        return {};
    report::DialLimit limit{StrToIntDef(items.front(), 0), {}};
    limit.files.assign(std::make_move_iterator(items.begin() + 1), std::make_move_iterator(items.end()));
    return limit;
}

template <>
report::Versions ReportParts::As() const {
    return {std::string(At(0)), From(1)};
}

template <>
report::OtherId ReportParts::As() const {
    return {std::string(At(0)), From(1)};
}

} // namespace qx5
