#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// A mask for file names as `MatchesMask` takes it, but with sets too: "[a-f0]", "[!x]". Case does not count.
class FileMask {
public:
    /// None when a set is empty or not closed.
    static std::optional<FileMask> Parse(std::string_view mask);

    bool Matches(std::string_view name) const;

private:
    /// A "*", or what one character must be.
    struct Element {
        bool anyRun = false;
        bool negated = false;
        std::vector<std::pair<std::string, std::string>> ranges;

        bool Takes(const std::string& character) const;
    };

    std::string withoutSets_;
    std::vector<Element> elements_; ///< empty for a mask without sets
};

} // namespace qx5
