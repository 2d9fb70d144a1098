#pragma once

#include "common/printing/text_printer.h"
#include "transferlog/analysis/job_details.h"

#include <string>
#include <vector>

namespace qx5::analysis {

/// The rows of the details view as lines with print markup, from the title to the end of the frame.
std::vector<std::string> ExcerptPrintLines(const std::vector<TDetailRow>& rows, DateTime printed);
/// The whole printout of the details: their lines, with the heads, the font and the layout of a protocol excerpt.
PrintJob ExcerptPrintJob(const std::vector<TDetailRow>& rows, DateTime printed);
/// The same as plain text in columns of fixed width.
std::vector<std::string> ExcerptTextLines(const std::vector<TDetailRow>& rows, DateTime saved);
/// Breaks a text at blanks, hyphens and tabs into lines of at most `width` characters; longer words are cut.
std::vector<std::string> WrapText(const std::string& text, std::size_t width);

} // namespace qx5::analysis
