#pragma once

#include "common/settings/io_handler.h"
#include "common/settings/settings_file.h"
#include "platform/xml/xml.h"

namespace qx5 {

/// Settings in an XML file: the elements of a path are nested elements, the area being the root.
class TXMLIOHandler final : public TIOHandler {
public:
    /// The file, which may stand between semicolons: ";$EDI$\increments.dat;".
    explicit TXMLIOHandler(std::string_view parameter);

    SettingValue Read(std::string_view path, TSettingMode mode) override;
    NamedValues GetValues(std::string_view path, TSettingMode mode) override;
    void Write(std::span<const SettingChange> changes) override;

private:
    SettingsFile<XmlDocument, EXmlError> file_;
};

} // namespace qx5
