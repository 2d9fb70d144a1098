#pragma once

#include "common/events/event_data.h"
#include "jobs/files/sent_folder.h"
#include "platform/path.h"

#include <optional>

namespace qx5 {

class TFileLine;

/// Files that went to the partner but are held in its outgoing folder, not in "sent": the session that sent them ended
/// before the partner's answer to their end came, or the program stopped meanwhile. The partner's receipt for such a
/// file books it as delivered, as it books a file in "sent".
namespace held_files {

/// Whether `line` was offered by the name, date, time and counter that `receipt` repeats. Below OFTP 1.4 no counter
/// goes over the wire, and the receipt comes back with 1.
bool Names(TFileLine& line, const TSentFileFlags& receipt);
/// The file of `outDir` that the receipt names, by what its flags keep of its offer.
std::optional<Path> Find(const Path& outDir, const TSentFileFlags& receipt);
/// What a receipt for the file of `line` reports of it, and how it is judged: as its offer asked.
TSentFileFlags Describe(TFileLine& line);
/// Books the file of `line`, held in `outDir`, as delivered: it moves to "backup", the line following it, and leaves
/// its job, and the protocol says so. What a receipt for it reports, and how it is judged: as its offer asked, or as
/// the partner's settings ask where its flags lack a signed receipt; none, reported, when it cannot move.
std::optional<TSentFileFlags> BookDelivered(ConnectionId conn, const Path& outDir, TFileLine& line);

} // namespace held_files
} // namespace qx5
