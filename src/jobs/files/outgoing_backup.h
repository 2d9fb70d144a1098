#pragma once

#include "common/backup/backup_item.h"

namespace qx5 {

/// Takes into a backup what the partners' outgoing folders inside the data root still have to send: the waiting files
/// with their flags, and the "sent" folders with their registers, the files that wait there for a receipt and the
/// receipts that they remember. Folders outside the data root stay where they are when the data moves, so they are not
/// the backup's.
void BackUpOutgoingFolders(const AddToBackup& add);

} // namespace qx5
