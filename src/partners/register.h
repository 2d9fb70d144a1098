#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the own Odette IDs with their module "MULTIMANDANT", and makes the OFTP partner table known to `Partners()`.
void RegisterPartners(Services& services);

/// A step of the start: makes the table when it is missing, and has it backed up.
void ProvidePartnerTable();

} // namespace qx5
