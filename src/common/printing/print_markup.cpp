/*
 * Turns lines of marked-up text into `MarkupLine`s. `Parse` first tries the trimmed line as a
 * command; failing that, it cuts the line at its `$$` marks into cells of text runs, while `Apply`
 * works each tag into the parser's style and alignment or into the line. Bold, italic and
 * underline last from line to line, so one parser must get the lines in order.
 */
#include "common/printing/print_markup.h"

#include "foundation/numbers.h"
#include "foundation/text.h"

#include <optional>

namespace qx5 {
namespace {

using Kind = MarkupLine::Kind;

constexpr std::string_view kMark = "$$";
constexpr std::string_view kLookAlike = "\uFF04";
constexpr std::string_view kColourTag = "COLOR_";
constexpr std::size_t kColourDigits = 6;

/// A name that ends in "_" is followed by a number, and perhaps by an argument.
constexpr std::pair<std::string_view, Kind> kCommands[] = {
    {"NEWPAGE", Kind::newPage}, {"ENDFRAME", Kind::endFrame},    {"LINE_", Kind::rule},
    {"FRAME_", Kind::frame},    {"PAGEFRAME_", Kind::pageFrame}, {"BARCODE_", Kind::barcode}};

constexpr std::pair<char, bool TextStyle::*> kSwitches[] = {
    {'B', &TextStyle::bold}, {'I', &TextStyle::italic}, {'U', &TextStyle::underline}};

std::optional<MarkupLine> ParseParameters(Kind kind, std::string_view parameters) {
    const std::size_t bracket = parameters.find('[');
    const std::string_view number = parameters.substr(0, bracket);
    // `5[ABC]` gives the number 5 and the argument `ABC`. When this refuses the parameters,
    // `Parse` goes on to read the line as text.
    if (!IsValidIntStr(number) || number.size() > 2 || (bracket != parameters.npos && !parameters.ends_with(']')))
        return std::nullopt;
    MarkupLine line{.kind = kind, .number = StrToInt(number)};
    if (bracket != parameters.npos)
        line.argument = UnescapeMarkup(parameters.substr(bracket + 1, parameters.size() - bracket - 2));
    return line;
}

std::optional<MarkupLine> ParseCommand(std::string_view line) {
    if (line.size() <= 2 * kMark.size() || !line.starts_with(kMark) || !line.ends_with(kMark))
        return std::nullopt;
    const std::string_view tag = line.substr(kMark.size(), line.size() - 2 * kMark.size());
    for (const auto& [name, kind] : kCommands) {
        if (name.ends_with('_') && tag.starts_with(name))
            return ParseParameters(kind, tag.substr(name.size()));
        if (tag == name)
            return MarkupLine{.kind = kind};
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseColour(std::string_view tag) {
    if (!tag.starts_with(kColourTag) || tag.size() != kColourTag.size() + kColourDigits)
        return std::nullopt;
    const auto number = TryStrToInt(std::string("$").append(tag.substr(kColourTag.size())));
    if (!number)
        return std::nullopt;
    const auto bgr = static_cast<std::uint32_t>(*number);
    // The outer two bytes change places: `COLOR_FF0000` becomes 0x0000FF.
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | bgr >> 16;
}

} // namespace

std::string EscapeMarkup(std::string_view text) {
    return ReplaceAll(text, kMark, std::string("$").append(kLookAlike));
}

// Here it runs only on pieces already cut at the marks, since a `$$` restored earlier would be
// read as a mark.
std::string UnescapeMarkup(std::string_view text) {
    return ReplaceAll(text, kLookAlike, "$");
}

MarkupLine MarkupParser::Parse(std::string_view line) {
    if (auto command = ParseCommand(Trim(line)))
        return *std::move(command);
    // Colour and alignment start afresh on each text line; a command has returned by now and
    // leaves them alone.
    style_.rgb = 0;
    align_ = TextAlign::left;
    MarkupLine parsed{.cells = {{}}};
    std::size_t textStart = 0;
    for (std::size_t open = line.find(kMark); open != line.npos;) {
        const std::size_t close = line.find(kMark, open + kMark.size());
        if (close == line.npos)
            break;
        // Built before `Apply`, which may change the style or alignment or open a new cell: text
        // ahead of a tag keeps the old settings and goes to the cell open until then.
        TextRun before{UnescapeMarkup(line.substr(textStart, open - textStart)), style_, align_};
        const std::size_t cell = parsed.cells.size() - 1;
        const bool isTag = Apply(line.substr(open + kMark.size(), close - open - kMark.size()), parsed);
        if (isTag && !before.text.empty())
            parsed.cells[cell].push_back(std::move(before));
        if (isTag)
            textStart = close + kMark.size();
        // After a refused tag its closing mark may still open the next one: in `$$5 $$+B$$x`, `5 `
        // is refused, `+B` is then found, and `$$5 ` stays as text.
        open = line.find(kMark, isTag ? textStart : open + 1);
    }
    if (textStart < line.size())
        parsed.cells.back().push_back({UnescapeMarkup(line.substr(textStart)), style_, align_});
    // A line such as `$$+B$$` only changes the style for what follows, whereas an empty line keeps
    // the default kind.
    if (!line.empty() && !parsed.shaded && parsed.cells.size() == 1 && parsed.cells.front().empty())
        parsed.kind = Kind::style;
    return parsed;
}

/// False when the tag is none.
bool MarkupParser::Apply(std::string_view tag, MarkupLine& line) {
    for (const auto& [letter, member] : kSwitches) {
        if (tag.size() == 2 && tag[1] == letter && (tag[0] == '+' || tag[0] == '-')) {
            style_.*member = tag[0] == '+';
            return true;
        }
    }
    if (tag == "-") {
        line.cells.emplace_back();
        // Alignment holds for one cell, but the style carries over into the next.
        align_ = TextAlign::left;
    } else if (tag == "C") {
        line.shaded = true;
    } else if (tag == "AR" || tag == "AC") {
        align_ = tag == "AR" ? TextAlign::right : TextAlign::centre;
    } else if (const auto rgb = ParseColour(tag)) {
        style_.rgb = *rgb;
    } else {
        return false;
    }
    return true;
}

} // namespace qx5
