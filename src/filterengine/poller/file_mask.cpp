#include "filterengine/poller/file_mask.h"

#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

std::vector<std::string> FoldedCharacters(std::string_view text) {
    const std::string folded = AnsiUpperCase(text);
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < folded.size(); i += characters.back().size())
        characters.push_back(folded.substr(i, raw_text::CharSize(folded, i, Encoding::Utf8)));
    return characters;
}

} // namespace

std::optional<FileMask> FileMask::Parse(std::string_view mask) {
    FileMask parsed;
    if (mask.find('[') == mask.npos) {
        parsed.withoutSets_ = mask;
        return parsed;
    }
    const std::vector<std::string> characters = FoldedCharacters(mask);
    for (auto next = characters.begin(); next != characters.end(); ++next) {
        Element& element = parsed.elements_.emplace_back(Element{.anyRun = *next == "*", .negated = *next == "?"});
        if (*next != "[") {
            if (!element.negated)
                element.ranges.emplace_back(*next, *next);
            continue;
        }
        const auto close = std::find(++next, characters.end(), "]");
        element.negated = next != close && *next == "!";
        next += element.negated;
        if (close == characters.end() || next == close)
            return std::nullopt;
        for (; next != close; ++next) {
            const std::string& first = *next;
            if (close - next > 2 && next[1] == "-")
                next += 2;
            element.ranges.emplace_back(first, *next);
        }
    }
    return parsed;
}

bool FileMask::Element::Takes(const std::string& character) const {
    return negated != std::ranges::any_of(ranges, [&](const auto& range) {
               return range.first <= character && character <= range.second;
           });
}

bool FileMask::Matches(std::string_view name) const {
    if (elements_.empty())
        return MatchesMask(name, withoutSets_);
    const std::vector<std::string> characters = FoldedCharacters(name);
    // matched[n]: the elements so far match the first n characters.
    std::vector<bool> matched(characters.size() + 1);
    matched[0] = true;
    for (const Element& element : elements_) {
        std::vector<bool> next(matched.size());
        next[0] = element.anyRun && matched[0];
        for (std::size_t n = 1; n < next.size(); ++n)
            next[n] = element.anyRun ? matched[n] || next[n - 1] : matched[n - 1] && element.Takes(characters[n - 1]);
        matched = std::move(next);
    }
    return matched.back();
}

} // namespace qx5
