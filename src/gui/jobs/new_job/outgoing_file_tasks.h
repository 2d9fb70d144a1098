#pragma once

#include "gui/jobs/new_job/outgoing_files.h"

class QWidget;

namespace qx5 {

/// Copies the chosen files into the outgoing folder behind a progress box, as "Add file(s)" of both file steps does:
/// drawings run to gigabytes, so the window must not freeze. Cancel stops before the next file; each copy appears
/// whole or not at all. Gives the copies made; failures have been reported.
std::vector<Path> CopyIntoOutgoing(QWidget& owner, const Path& folder, const std::vector<Path>& chosen);

/// Writes the archive off the window's thread; false, with nothing left behind, when it was not written.
bool WriteArchiveInBackground(QWidget& owner, const Path& archive, const std::vector<TarSource>& members);

/// The files that the operator picks in the file dialog of "Add file(s)".
std::vector<Path> ChooseFilesToAdd(QWidget& owner);

} // namespace qx5
