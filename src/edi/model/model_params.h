#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// What the owner of a message tells its model and view before the structure is read.
struct ModelParams {
    /// Lines such as "SyntaxVersion=S4", "UseEdiUNA=1" or "CRLF". Each model reads those that it knows.
    std::vector<std::string> lines;
    /// Asks the user for "S2", "S3" or "S4" when an EDIFACT structure has no frame and the lines name no version.
    /// Only a user's own action sets it; without it the version is "S3".
    std::function<std::string()> queryEDIFACTVersion;

    /// The text behind `name` and "="; empty when there is no such line. Names are matched whatever their case.
    std::string Value(std::string_view name) const;
    /// Whether the value of `name` is "1".
    bool IsOn(std::string_view name) const { return Value(name) == "1"; }
    bool HasLine(std::string_view line) const;
};

/// The parameters for reading received data of any syntax: the EDIFACT frame "S4G" or "S4", which read all versions.
ModelParams ReadingParams(bool edifactUNG);

} // namespace qx5
