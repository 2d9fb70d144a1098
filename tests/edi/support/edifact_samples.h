#pragma once

#include <string>
#include <string_view>

namespace qx5::test {

/// A DELFOR of release 96A from UNH to UNT, with this message reference.
std::string DelforMessage(std::string_view reference);

/// Messages inside UNB and UNZ of syntax 3, from "SENDER" to "RECEIVER", with the control reference "REF1".
std::string Interchange(std::string_view messages, int count = 1);

/// One despatch advice of release 96A of about `megabytes` MB, inside UNB and UNZ: consignments of packages, each with
/// its measures, labels and batch, and of lines with their parts, dates, orders and docks, every value of its own.
std::string LargeDesadv(std::size_t megabytes);

/// Messages inside UNG and UNE.
std::string FunctionalGroup(std::string_view messages, int count = 1);

} // namespace qx5::test
