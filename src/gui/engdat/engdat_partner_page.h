#pragma once

namespace qx5 {

/// Gives the OFTP partner form its ENGDAT page, on the settings store of the running program.
void RegisterEngdatPartnerPage();

} // namespace qx5
