/*
 * Collects texts and rules in rows that grow on demand, then turns them into print lines.
 */
#include "edi/messages/vda/form_page.h"

#include "common/printing/print_markup.h"
#include "platform/format.h"

namespace qx5 {

void FormPage::TextAt(int row, int col, std::string_view text, int length) {
    // Converted first, so that widths count ANSI characters and not UTF-8 bytes.
    AnsiString placed = ToAnsi(UnescapeMarkup(text));
    const std::size_t width = length == 0 ? placed.size() : static_cast<std::size_t>(std::abs(length));
    placed.resize(std::min(placed.size(), width));
    auto start = static_cast<std::size_t>(col - 1);
    AnsiString& line = At(row).text;
    line.resize(std::max(line.size(), start + width), ' ');
    // With col 10, length -8 and "123", start goes from 9 to 13, so the text fills columns 14 to
    // 16.
    if (length < 0)
        start += width - placed.size() - 1;
    line.replace(start, placed.size(), placed);
}

void FormPage::RuleAt(int row, int penWidth) {
    At(row).rule = penWidth;
}

std::vector<std::string> FormPage::Lines() const {
    std::vector<std::string> lines;
    // A rule replaces whatever text its row holds.
    for (const Row& row : rows_)
        lines.push_back(row.rule > 0 ? Format("$$LINE_%d$$", row.rule) : EscapeMarkup(ToUtf8(row.text)));
    return lines;
}

FormPage::Row& FormPage::At(int row) {
    const auto count = static_cast<std::size_t>(row);
    // Growing may move the rows, so a returned reference holds only until the next call.
    rows_.resize(std::max(rows_.size(), count));
    return rows_[count - 1];
}

} // namespace qx5
