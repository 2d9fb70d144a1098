#pragma once

#include "platform/path.h"

#include <string>
#include <vector>

namespace qx5::test {

/// Folders as the older generations left them, with file names in whatever case their versions wrote. Each holds
/// two partners ("Acme", over TCP/IP, in group "Suppliers", and "Bolt", over ISDN), a live message archive table
/// with the dates "990131" and "000229", a rotated archive and a few definition files.

/// The oldest generation: everything in its program folder, binary option files, the partner table "Adr_win.dbf"
/// with its special functions as tokens.
void MakeHaldenFolder(const Path& folder);
/// The next: one program folder with a few subfolders, and its counters in the registry.
void MakeHaldenQXFolder(const Path& folder);
/// The last: a data folder laid out as today's, partner groups still by name.
void MakeRaduduFolder(const Path& folder);
/// The registry values that the middle generations kept, written to the current data root's registry.
void PutOldRegistryValues();

/// The key codes of the two partners.
inline constexpr std::string_view kAcmeKey = "0000A0A1";
inline constexpr std::string_view kBoltKey = "0000B0B1";

/// An "Odette.opt" of the full length, with UseCompression, TimeOut 45, call-by-call item 1 "A:B", VrenActive,
/// a send delay of 01:02:03, ExtProtocolMultiFiles stored as 1 and no tries limit, and ProgramName "post.sh".
std::string HaldenOptions();
/// A "sound.cfg" with sounds on and "succ.wav" for a successful transfer.
std::string HaldenSounds();

/// Every record of a table, one line each, as a tool of its own reads them.
std::string DumpTable(const Path& table);
/// The fields' names, as a tool of its own reads them, joined by ",".
std::string FieldNames(const Path& table);

} // namespace qx5::test
