#pragma once

#include "platform/ansi_string.h"

// What scripts write into the article and package tables in "$DBASE$". Each sets the value in the rows with that key,
// or adds a row. They throw when the table is missing or the value does not fit.

namespace qx5 {

void UpdateArticleDescription(AnsiView customer, AnsiView article, AnsiView description);
void UpdateArticleWeight(AnsiView customer, AnsiView article, AnsiView weight);
void UpdatePackageWeight(AnsiView package, AnsiView weight);

} // namespace qx5
