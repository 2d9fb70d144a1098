#pragma once

#include "updateqx/update_step.h"

namespace qx5 {

/// Re-keys the partners' receive counters in the increments file from their names to their key codes.
class TIncrementsUpdate final : public TUpdaterBase {
public:
    bool IsUpToDate() override { return false; }
    void Execute() override;
    bool Verify() override { return true; }
};

/// Copies what the previous generation kept in the registry below the maker's key into the status file and the
/// increments file. The registry is left as it is.
class TRegistryToFiles final : public TUpdaterBase {
public:
    bool IsUpToDate() override { return false; }
    void Execute() override;
    bool Verify() override { return true; }

private:
    static void CopyRegistryValues();
    static void CopyRegistryIncrements();
};

} // namespace qx5
