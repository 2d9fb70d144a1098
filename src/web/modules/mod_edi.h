#pragma once

#include "web/server_module.h"

#include <string>
#include <string_view>

namespace qx5 {

class TMessageList;
class XmlNode;
struct TEDIMsgFilter;

/// Appends to `parent` the list's "edidata" as the page shows it to a reader of `language`: the messages that pass
/// the filter, their types named, their files without folders and each date also as the reader reads it.
void WriteEDIList(const XmlNode& parent, TMessageList& list, const TEDIMsgFilter& filter, std::string_view language);

/// `value` as the page's frame writes a date ("YYYY-MM-DD", a time after it): "31.12.2026" in German, "12/31/2026"
/// else, the time kept behind a blank; a text that is not such a date stays as it is.
std::string ShownDate(std::string_view value, bool german);

/// The inbox and the outbox of the EDI processing as filtered message lists, limited to the user's partners.
class TMod_EDI final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/edi";
    explicit TMod_EDI(WebContext& context);

    std::string GetModuleXMLTag() const override { return "edi"; }

private:
    ActionResult CreateEDIXmlList(TRequestResponse& rr, bool outbox);
};

} // namespace qx5
