#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qx5::test {

/// An interchange as another system may send it, and what its arrival must report.
struct EnvelopeSample {
    std::string name; ///< a file name that tells the case
    std::string data;
    std::string finding; ///< a part of the one warning or error it causes, with its place; empty for a sound one
    bool refused = false;
    std::string type;            ///< the message type the archive records
    std::string id1;             ///< where given, the control number that the archive records
    bool isError = false;        ///< the finding is an error, though the data goes on; it comes from the structure
    std::string date = "261229"; ///< the date and sender that the archive records
    std::string custNo = "SENDER";
    int messages = 1;         ///< the messages that the archive records for the file
    bool identified = true;   ///< the data is of a syntax; where not, the finding is the arrival's own
    bool sendable = true;     ///< a transport may send it (none sends an empty file)
    bool inStructure = false; ///< the finding comes from the message's structure, not from its envelope
    bool isHint = false;      ///< the data is sound and the finding a hint: nothing of it is lost
};

/// Sound interchanges of every syntax level and character set, one for each kind of damage to an envelope, and
/// messages whose structure is broken: DELFOR of release 96A and X12 purchase orders, written after ISO 9735 and X12.5,
/// with invoices and acknowledgments (X12 810 and 997) beside them, and VDA 4905 and 4913 record files.
std::vector<EnvelopeSample> EnvelopeSamples();

/// An X12 interchange of purchase orders with this ISA segment, without its terminator, and "~" CR LF between
/// segments; `groups` groups of `sets` sets each.
std::string X12Orders(const std::string& isa, int groups = 1, int sets = 1);
/// The standard ISA, every element at its width, with the control number 000000042.
std::string StandardIsa();
/// A purchase order of lines, each with a description, a schedule and a ship-to party, of about `megabytes` MB, as one
/// X12 interchange.
std::string LargeX12Order(std::size_t megabytes);

} // namespace qx5::test
