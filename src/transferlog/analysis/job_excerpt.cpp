/*
 * Flattens the tree of details rows into lines, once with print markup for a PrintJob and once as
 * plain text in fixed columns. Both ways walk the rows with InDisplayOrder, whose visitor appends
 * to one vector of lines. A row takes as many lines as its longest cell needs. The print job is
 * left to wrap long texts itself, while the plain text is wrapped here by WrapText.
 */
#include "transferlog/analysis/job_excerpt.h"

#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::analysis {
namespace {

// An empty text gives no line at all, so a row with three empty cells adds no cell lines. CRLF
// becomes LF before the split, or a carriage return would stay at the line ends.
std::vector<std::string> Lines(const std::string& text) {
    if (text.empty())
        return {};
    return SplitStrings(ReplaceAll(text, "\r\n", "\n"), '\n');
}

template <typename Visit>
void InDisplayOrder(const std::vector<TDetailRow>& rows, int depth, Visit& visit) {
    for (const TDetailRow& row : rows) {
        visit(row, depth);
        InDisplayOrder(row.children, depth + 1, visit);
    }
}

// A line already past the column comes back whole, so a long or deeply indented caption pushes the
// next cell right instead of losing characters.
std::string PadTo(std::string line, std::size_t column) {
    if (line.size() < column)
        line.resize(column, ' ');
    return line;
}

} // namespace

std::vector<std::string> WrapText(const std::string& text, std::size_t width) {
    std::vector<std::string> wrapped;
    for (std::string line : Lines(text)) {
        while (line.size() > width) {
            // The search starts at index `width`, so a blank just behind a full line still counts:
            // with width 5, "ab cd ef" gives "ab cd" and then "ef".
            std::size_t cut = line.find_last_of(" -\t", width);
            // Without a break, or with one only at index 0, the word is cut at `width`, which must
            // therefore be above 0 for the loop to get on. A hyphen stays on the upper line.
            cut = cut == std::string::npos || cut == 0 ? width : cut + (line[cut] == '-' ? 1 : 0);
            wrapped.push_back(line.substr(0, cut));
            line.erase(0, cut);
            if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.erase(0, 1);
        }
        wrapped.push_back(line);
    }
    return wrapped;
}

std::vector<std::string> ExcerptPrintLines(const std::vector<TDetailRow>& rows, DateTime printed) {
    std::vector<std::string> lines{"",
                                   "$$+B$$$$+I$$Velmora Software !QX5$$-I$$",
                                   Tr("Protocol excerpt"),
                                   Format(Tr("Print date: %s"), DisplayTime(printed)) + "$$-B$$",
                                   "",
                                   "$$LINE_1$$",
                                   "$$FRAME_0[20,65]$$"};
    auto visit = [&](const TDetailRow& row, int depth) {
        std::string colour;
        // Two cell separators with nothing between them make an empty row above the header.
        if (row.kind == TDetailRow::Kind::Header)
            lines.push_back("$$-$$$$-$$");
        else if (row.colour == TDetailColour::Error)
            colour = "$$COLOR_0000FF$$";
        else if (row.colour == TDetailColour::Warning)
            colour = "$$COLOR_000080$$";
        else if (row.colour == TDetailColour::Hint)
            colour = "$$COLOR_FF0000$$";
        const auto caption = Lines(row.caption);
        const auto event = Lines(row.event);
        const auto id = Lines(row.id);
        const std::size_t count = std::max({caption.size(), event.size(), id.size()});
        const auto at = [](const std::vector<std::string>& from, std::size_t i) {
            return i < from.size() ? from[i] : std::string();
        };
        // As on the screen, a caption that covers more than its column takes the room of those it covers: one that
        // covers all three is a line's only cell, which the printout lets run to the frame's end; one that covers
        // two stands in a frame of its own whose first column ends where the event column does. A text of a column
        // that it covers keeps its column.
        const int span = !event.empty() ? 1 : !id.empty() ? std::min(row.span, 2) : row.span;
        // 85 is the sum of the outer frame's 20 and 65, so the id stays in its column. A row with
        // span 3 and an id, but no event, comes here as span 2.
        if (span == 2)
            lines.push_back("$$FRAME_0[85]$$");
        for (std::size_t i = 0; i < count; ++i) {
            std::string line = colour + std::string(2 * depth, ' ') + at(caption, i);
            if (span <= 1)
                line += "$$-$$" + at(event, i) + "$$-$$" + at(id, i);
            else if (span == 2)
                line += "$$-$$" + at(id, i);
            lines.push_back(std::move(line));
        }
        if (span == 2)
            lines.push_back("$$ENDFRAME$$");
    };
    InDisplayOrder(rows, 0, visit);
    lines.push_back("$$ENDFRAME$$");
    return lines;
}

PrintJob ExcerptPrintJob(const std::vector<TDetailRow>& rows, DateTime printed) {
    // A time of the first column fits on its line at the depths that a job's details reach, five levels and more.
    return {.lines = ExcerptPrintLines(rows, printed),
            .header = Tr("!QX5 protocol"),
            .footer = Tr("Page") + " #",
            .font = {.fontName = "Arial", .fontSize = 8},
            .title = Tr("!QX5 protocol"),
            .wordWrap = true,
            .implicitColSpan = true,
            .colSpacing = 10};
}

std::vector<std::string> ExcerptTextLines(const std::vector<TDetailRow>& rows, DateTime saved) {
    const std::string rule(124, '-');
    std::vector<std::string> lines{"Velmora Software !QX5", Tr("Protocol excerpt"),
                                   Format(Tr("Save date: %s"), DisplayTime(saved)), rule};
    auto visit = [&](const TDetailRow& row, int depth) {
        // Each width stops two short of the next column: 30 before the event at 32, 102 before the
        // id at 104. An id's 20 characters then end at 124, the length of the rule.
        const std::size_t captionWidth = row.span == 1 ? 30 : row.span == 2 ? 102 : 124;
        const auto caption = WrapText(row.caption, captionWidth);
        const auto event = WrapText(row.event, 70);
        const auto id = WrapText(row.id, 20);
        const std::size_t count = std::max({caption.size(), event.size(), id.size()});
        for (std::size_t i = 0; i < count; ++i) {
            std::string line = std::string(2 * depth, ' ') + (i < caption.size() ? caption[i] : "");
            // Blanks are added only when another cell follows.
            if (i < event.size())
                line = PadTo(line, 32) + event[i];
            else if (i < id.size())
                line = PadTo(line, 32);
            if (i < id.size())
                line = PadTo(line, 104) + id[i];
            lines.push_back(std::move(line));
        }
    };
    InDisplayOrder(rows, 0, visit);
    lines.push_back(rule);
    return lines;
}

} // namespace qx5::analysis
