#pragma once

#include <string>
#include <vector>

namespace qx5::bench {

/// A received file as partners send them.
struct EdiFile {
    int partner = 0;   ///< which of the partners asked for sent it
    std::string type;  ///< the message type of all its messages
    std::string bytes; ///< one EDIFACT interchange
};

/// Files holding `messages` messages in all, from `partners` partners, varied as an inbox is: several message types
/// (DELFOR, DELJIT, INVOIC, ORDERS, DESADV), dates over a year, messages of a few lines to a few hundred, and files of
/// one message beside a few of many hundreds, each message whole as its type's structure asks, in an interchange whose
/// counts add up. The same call gives the same files; messages are numbered from `first` on, so that calls with ranges
/// apart give messages apart.
std::vector<EdiFile> VariedInterchanges(int messages, int partners, int first = 0);

/// Reads each file with the shipped structure of its message type, as the program checks what it receives, and throws
/// with the first report unless every file reads without an error, a warning or a hint. Needs the EDI services.
void CheckEvaluates(const std::vector<EdiFile>& files);

} // namespace qx5::bench
