#pragma once

#include "platform/ansi_string.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qx5 {

/// A rule that gives outgoing files a fixed virtual name.
struct TFixNameLine {
    AnsiString description;
    AnsiString mask;
    /// "*" stands for the local name and "%DATE:format%" for now. The counters "#" and "$" are left to the session.
    AnsiString fixedName;
    AnsiString sfid;
    int ownSFIDIdx = 0; ///< of the own Odette ID that originates the file
    AnsiString ownSFID; ///< that ID; it is not stored, see `ResolveOwnSFIDs`

    bool operator==(const TFixNameLine&) const = default;
};

/// What a rule makes of a file.
struct FixedFileName {
    AnsiString virtualName;
    AnsiString sfid;
    AnsiString ownSFID;
};

/// A partner's rules for fixed virtual file names.
class TFixedFileNames {
public:
    void Add(TFixNameLine line) { lines_.push_back(std::move(line)); }
    const std::vector<TFixNameLine>& Lines() const { return lines_; }

    /// The stored form: a comma text of "~M1~" and the rules, each with its values joined by tabs.
    AnsiString GetString() const;
    /// Also reads the older form, which lacks "~M1~" and the index of the own ID.
    void SetString(AnsiView text);
    /// Fills in each rule's own ID from its index.
    void ResolveOwnSFIDs(const std::function<AnsiString(int index)>& odetteIdOf);

    /// Applies the first rule whose mask matches the name without its folder; none when no rule does.
    std::optional<FixedFileName> ReplaceFileName(std::string_view fileName) const;

    bool operator==(const TFixedFileNames&) const = default;

private:
    std::vector<TFixNameLine> lines_;
};

} // namespace qx5
