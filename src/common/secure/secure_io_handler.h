#pragma once

#include "common/settings/ini_io_handler.h"

namespace qx5 {

/// Settings in an owner-only ini file whose names are hashed and whose values are encrypted by `SSM()`.
class TSecureIOHandler final : public TIniFileIOHandler {
public:
    explicit TSecureIOHandler(std::string_view file) : TIniFileIOHandler(file, FileRights::OwnerOnly) {}

private:
    AnsiString StoredName(std::string_view name) const override;
    AnsiString StoredValue(const SettingChange& change) const override;
    std::string PlainValue(AnsiView stored) const override;
};

} // namespace qx5
