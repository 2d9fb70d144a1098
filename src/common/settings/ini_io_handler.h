#pragma once

#include "common/settings/io_handler.h"
#include "common/settings/settings_file.h"
#include "foundation/ini_file.h"

namespace qx5 {

/// Settings in an ini file. The next-to-last element of a path is the section and the last is the key, so
/// "EDI|VDA|4913|Print4913" and "EDI|4913|Print4913" are one value. A text that the file cannot hold is refused.
class TIniFileIOHandler : public TIOHandler {
public:
    /// `file` may start with a folder placeholder.
    explicit TIniFileIOHandler(std::string_view file, FileRights rights = FileRights::Normal);

    SettingValue Read(std::string_view path, TSettingMode mode) override;
    NamedValues GetValues(std::string_view path, TSettingMode mode) override;
    void Write(std::span<const SettingChange> changes) override;

protected:
    /// How names and values stand in the file.
    virtual AnsiString StoredName(std::string_view name) const;
    virtual AnsiString StoredValue(const SettingChange& change) const;
    virtual std::string PlainValue(AnsiView stored) const;

private:
    std::pair<AnsiString, AnsiString> SectionAndKey(std::string_view path) const;

    SettingsFile<TMyMemIniFile, EIniFileError> file_;
};

/// Every ini file is held in memory and written through, so one class serves both names.
using TMemIniFileIOHandler = TIniFileIOHandler;

} // namespace qx5
