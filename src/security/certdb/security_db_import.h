#pragma once

namespace qx5 {

class TCertDB;

/// Takes over the certificates that an older installation named in SecurityDB.dbf and in two settings, and renames
/// the table so that this happens once. Without the table it does nothing.
void UpdateFromSecurityDB(TCertDB& database);

} // namespace qx5
