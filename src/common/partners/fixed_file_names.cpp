/*
 * Turns a partner's naming rules into their stored text and back, and applies them to the names of
 * outgoing files. `SetString` leaves each rule's own Odette ID empty, so `ResolveOwnSFIDs` has to
 * run after it, before `ReplaceFileName` can hand that ID out. The order of the rules matters,
 * because the first mask that fits decides.
 */
#include "common/partners/fixed_file_names.h"

#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr AnsiView kFormatMark = "~M1~";
constexpr AnsiView kDatePlaceholder = "%DATE:";
constexpr std::size_t kMaxNameLength = 26;

/// In one pass, so that nothing in the local name is taken for a placeholder.
AnsiString Expand(AnsiView pattern, AnsiView localName) {
    const DateTime now = Now();
    AnsiString name;
    while (!pattern.empty()) {
        // The search starts at 1 to pass over the placeholder's own opening "%". In
        // "%DATE:YYMM%.TXT" it finds position 10, so the picture is "YYMM" and ".TXT" is left for
        // the next rounds. A placeholder without a closing "%" is copied as plain text.
        const std::size_t dateEnd = pattern.find('%', 1);
        if (StartsWithText(pattern, kDatePlaceholder) && dateEnd != AnsiView::npos) {
            const AnsiView picture = pattern.substr(0, dateEnd).substr(kDatePlaceholder.size());
            name += ToAnsi(DateTimeToStrFmt(ToUtf8(picture), now));
            pattern.remove_prefix(dateEnd + 1);
        } else {
            name += pattern.front() == '*' ? localName : pattern.substr(0, 1);
            pattern.remove_prefix(1);
        }
    }
    return name;
}

} // namespace

AnsiString TFixedFileNames::GetString() const {
    std::vector<AnsiString> elements{AnsiString(kFormatMark)};
    for (const TFixNameLine& line : lines_) {
        elements.push_back(
            FormatAnsi("%s\t%s\t%s\t%s\t%d", line.description, line.mask, line.fixedName, line.sfid, line.ownSFIDIdx));
    }
    return ToCommaText(elements);
}

void TFixedFileNames::SetString(AnsiView text) {
    lines_.clear();
    const std::vector<AnsiString> elements = ParseCommaText(text);
    const bool hasIndex = !elements.empty() && elements.front() == kFormatMark;
    // Without the mark the first element is already a rule, so it must not be skipped.
    for (std::size_t i = hasIndex ? 1 : 0; i < elements.size(); ++i) {
        if (elements[i].empty())
            continue;
        std::vector<AnsiString> values = SplitStrings(elements[i], "\t");
        // A line may hold fewer than five values, as in the older form. Padding with empty ones
        // keeps the indexes below in range.
        values.resize(5);
        Add({values[0], values[1], values[2], values[3], hasIndex ? StrToIntDef(values[4], 0) : 0});
    }
}

void TFixedFileNames::ResolveOwnSFIDs(const std::function<AnsiString(int)>& odetteIdOf) {
    for (TFixNameLine& line : lines_)
        line.ownSFID = odetteIdOf(line.ownSFIDIdx);
}

std::optional<FixedFileName> TFixedFileNames::ReplaceFileName(std::string_view fileName) const {
    const std::string localName = Path(fileName).filename();
    for (const TFixNameLine& line : lines_) {
        if (!MatchesMask(localName, ToUtf8(line.mask)))
            continue;
        const AnsiString pattern = TrimRight(line.fixedName.substr(0, kMaxNameLength));
        return FixedFileName{Expand(pattern, ToAnsi(localName)), line.sfid, line.ownSFID};
    }
    return std::nullopt;
}

} // namespace qx5
