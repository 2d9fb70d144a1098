#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// Lines of the form name=value, as a partner's PARAMS memo holds them. Names compare without regard to case; a name
/// whose value is set empty loses its line.
class ParamLines {
public:
    struct Line {
        std::string name;
        std::string value;
    };

    ParamLines() = default;
    explicit ParamLines(std::string_view text);

    std::string Value(std::string_view name) const;
    std::optional<std::string> Find(std::string_view name) const;
    void SetValue(std::string_view name, std::string_view value);
    const std::vector<Line>& Lines() const { return lines_; }
    /// Lines ended by CR LF.
    std::string Text() const;

private:
    std::vector<Line> lines_;
};

} // namespace qx5
