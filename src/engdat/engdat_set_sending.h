#pragma once

#include "engdat/engdat_set_abstract.h"
#include "platform/xml/xml.h"

#include <memory>

namespace qx5 {

/// The ENGDAT settings of one send job, kept in the job's own document:
///
///     partner key=K
///       engdat version=V: sde/contact1, rde/contact1, efc filesequencenumber=N (one per file)
///       engenhanced
class TEngDatSetSending final : public TEngDatSetAbstract {
public:
    /// Without a key, the set takes the `key` of the document's root.
    TEngDatSetSending(std::shared_ptr<XmlDocument> document, std::string_view keyCode, TEngDatVersion version);

    void UpdateFields() override;
    bool isInitialized() const override { return true; }
    /// A value is forced into the document; an empty one clears the element that holds it and creates none.
    void WriteString(std::string_view value, std::string_view fragment, TSegmentType segment) override;
    /// Empty when the document has no such element.
    std::string ReadString(std::string_view fragment, TSegmentType segment) override;

    const std::shared_ptr<XmlDocument>& Document() const { return iXMLData; }

private:
    std::string FullPath(std::string_view fragment, TSegmentType segment) const;

    std::shared_ptr<XmlDocument> iXMLData;
    char cVersion;
};

} // namespace qx5
