#pragma once

#include <string>
#include <vector>

namespace qx5::bench {

/// A received file as partners send them.
struct EdiFile {
    int partner = 0;   ///< which of the partners asked for sent it
    std::string bytes; ///< one EDIFACT interchange
};

/// Files holding `messages` messages in all, from `partners` partners, varied as an inbox is: several message types
/// (DELFOR, DELJIT, INVOIC, ORDERS, DESADV), dates over a year, messages of a few lines to a few hundred, and files of
/// one message beside a few of many hundreds. The same call gives the same files; messages are numbered from `first`
/// on, so that calls with ranges apart give messages apart.
std::vector<EdiFile> VariedInterchanges(int messages, int partners, int first = 0);

} // namespace qx5::bench
