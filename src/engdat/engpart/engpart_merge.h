#pragma once

#include "engdat/engpart/engpart_profile.h"
#include "platform/path.h"

// Merging newly read ENGPART data into a partner's existing data: what the existing data lacks is added, and every
// reference of what is added is renumbered into the existing data's numbering.

namespace qx5::engpart {

// Look-ups: the first record, in list order, whose key text is exactly the given one (case counts); none is nullptr.

/// By `Anspr`.
Ansprech3* FindAnspr(std::vector<Ansprech3>& contacts, AnsiView Name);
/// By `AbtBez`.
ZielAbteilung* FindZielAbt(std::vector<ZielAbteilung>& departments, AnsiView SearchName);
/// By `Name`.
EndEmpf3* FindEndEmpf(std::vector<EndEmpf3>& receivers, AnsiView SearchName);
/// By `Bez`.
Firma3* FindFirma(std::vector<Firma3>& companies, AnsiView Name);
/// By `Bez` of the address.
Anschrift3* FindAnschrift(std::vector<Anschrift3>& locations, AnsiView Name);
/// By exchange format and version and the data's operating system and its version.
Datenformat3* FindDataForm(std::vector<Datenformat3>& formats, const Datenformat3& SearchFor);
/// By CAD system and version and operating system and version.
CADSystem3* FindCADSys(std::vector<CADSystem3>& systems, const CADSystem3& SearchFor);

/// A copy without its number.
Datenformat3 CopyDataForm(const Datenformat3& Format);
/// A copy without its number and without end receivers.
ZielAbteilung CopyZielAbt(const ZielAbteilung& ZielAbt);
/// Overwrites `dest` with `source` but keeps `dest`'s number. `EngDatName` and `Firma` stay where `source` has
/// none: a version 3 sheet does not carry them, and they would be lost with every sheet read.
void CopyAnschrift(const Anschrift3& source, Anschrift3& dest);
/// Appends a copy of `source`, numbered one above the last location (1 for the first), and returns it.
Anschrift3& AppendAnschrift(const Anschrift3& source, std::vector<Anschrift3>& dest);

/// Merges `em2` into `em1`. What `em1` has under the same key stays as it is, except that its locations take the
/// newer address and its end receivers the newer phone, fax, mail and address code; nothing of `em1` goes. Added
/// records are numbered one above the last of their list, and their company, location and format references are
/// renumbered into `em1`'s numbering. `em2` gives its companies' locations away and is of no further use.
void MergeEngPart(Empfaenger& em1, Empfaenger&& em2);

/// Merges the data file `fName2` into the data file `fName1` and saves `fName1`; a missing `fName1` starts from a
/// new profile. False, with nothing changed, when `fName2` does not exist. Throws when either file cannot be used or
/// `fName1` cannot be saved; `fName1` then stays as it was.
bool MergeEngPartFiles(const Path& fName1, const Path& fName2);

/// Reads a partner's ENGPART sheet into the partner's data file `target`: replacing what it holds, or merged into it
/// through "<key>.tmp" beside it, which stays. A gzipped sheet is unpacked. Throws when the sheet cannot be read or
/// is no sheet, and when the data cannot be merged or saved; `target` then stays as it was.
void ReadEngpartSheet(const Path& sheet, const Path& target, bool keepExisting);

} // namespace qx5::engpart
