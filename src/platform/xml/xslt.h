#pragma once

#include "platform/xml/xml.h"

#include <memory>
#include <string>

struct _xsltStylesheet;

namespace qx5 {

/// A compiled XSLT 1.0 style sheet. It may neither read nor write files, nor reach the network: `xsl:include`,
/// `xsl:import`, `document()` and output documents are refused. Several threads may apply one sheet at once.
class XslStyleSheet {
public:
    /// Throws `EXmlError` with the reason when the text is no style sheet.
    static XslStyleSheet Parse(BytesView text);

    /// The serialised result, as the sheet's output method asks. The document's elements carry their order for the
    /// time of the transformation, so no other thread may use the same document meanwhile.
    std::string Transform(const XmlDocument& document) const;

private:
    struct Deleter {
        void operator()(_xsltStylesheet* sheet) const;
    };
    XslStyleSheet() = default;

    std::shared_ptr<_xsltStylesheet> sheet_;
};

} // namespace qx5
