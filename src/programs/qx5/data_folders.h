#pragma once

#include "platform/path.h"

#include <optional>
#include <string>

namespace qx5 {

/// These make their folders where they are missing, and give a message that names each one that cannot be written.
std::optional<std::string> TestWritePermissionsGENERAL();
std::optional<std::string> TestWritePermissionsEDI();

/// Removes the temporary files that a run, killed while it wrote a state file of the data root, left beside it, and
/// says so for each.
void RemoveLeftStateTemporaries();

/// Where the files lie that came with the program.
Path ShippedFolder();

/// Copies the shipped files that the data root lacks. The operator's own are never overwritten; a failure is logged.
void InstallShippedData(const Path& shippedFolder);

/// The installation's value for the password that is proposed for new partners; empty when it has none.
std::string ShippedPDXDefaultPassword(const Path& shippedFolder);

/// Whether the tables are those of an older generation, which the data updater must convert first.
bool DataUpdateNeeded();

} // namespace qx5
