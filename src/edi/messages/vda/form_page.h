#pragma once

#include "platform/ansi_string.h"

#include <vector>

namespace qx5 {

/// A page of a form, filled by row and column. Both count from 1.
class FormPage {
public:
    /// Overwrites from that column on. A positive `length` cuts the text; a negative one also right-aligns it so that
    /// it ends in column `col - length - 2`.
    void TextAt(int row, int col, std::string_view text, int length = 0);
    /// Makes the row a rule.
    void RuleAt(int row, int penWidth);

    /// With print markup for the rules, and none in the texts.
    std::vector<std::string> Lines() const;

private:
    struct Row {
        AnsiString text;
        int rule = 0;
    };

    Row& At(int row);

    std::vector<Row> rows_;
};

} // namespace qx5
