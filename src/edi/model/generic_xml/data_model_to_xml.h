#pragma once

#include "edi/model/data_message.h"
#include "platform/xml/xml.h"

namespace qx5 {

/// What the namespace of a generic XML document tells.
struct GenericXmlType {
    std::string msgClassID;
    std::string msgTypeID; ///< for flat files and XML messages: the name of the structure file
    bool edifactUNG = false;
};

struct NamedNode;
class XmlNames;

/// The name of the root element of a message of this structure file.
std::string GenericXmlRootName(const TMsgInfos& info);

/// Where the exporter puts its elements, in document order: into a tree, or straight into text.
class GenericXmlOutput {
public:
    virtual ~GenericXmlOutput() = default;
    /// An element whose content follows, up to its `Close`.
    virtual void Open(const std::string& name) = 0;
    virtual void Close() = 0;
    /// An element that holds the text; an empty one when the text is empty.
    virtual void Text(const std::string& name, std::string_view text) = 0;
    virtual void Empty(const std::string& name) = 0;
};

/// Writes the nodes of a model in the generic XML form: the whole tree below a node, or one occurrence's content.
class GenericXmlExporter {
public:
    explicit GenericXmlExporter(IDataModel& model);
    ~GenericXmlExporter();

    /// An element for each occurrence of each child node, with all below it.
    void WriteChildren(Node* node, XmlNode parent);
    /// The fields of the node's current occurrence, and the values for which it has no field.
    void WriteContent(Node* node, XmlNode element);
    /// The same, each element given to `out` below the one that it has open.
    void WriteContent(Node* node, GenericXmlOutput& out);
    /// The name of the elements of `child` below `parent`.
    const std::string& ChildName(Node* parent, Node* child);
    /// Whether `child` has elements below `parent`: a trailer segment that only counts has none.
    bool HasElements(Node* parent, Node* child);

private:
    bool First(Node* node);
    bool Next(Node* node);
    void WriteFields(Node* node, GenericXmlOutput& out);
    bool WriteField(const NamedNode& field, GenericXmlOutput& out);
    bool NeedsEmptyElement(std::span<const NamedNode> fields);

    IDataModel& model_;
    std::unique_ptr<XmlNames> names_;
};

/// The generic XML form, in which a message of any syntax is exported and imported: an element for each occurrence
/// of a node and for each field that has a value.
class TDataModel2XML {
public:
    static XmlDocument Data2XML(const TDataMessage& message);
    /// Reads the data into the message, which has its structure and no data yet, and writes its generic XML form
    /// with indentation: as it reads where the syntax can, else from the whole tree. False when the data is not
    /// of the message's syntax, or does not fit its structure where that is reported rather than thrown; `out` may
    /// then hold a part. Throws where it does not fit the structure otherwise.
    static bool WriteXML(TDataMessage& message, Stream& data, Sink& out);
    /// Fills a message that has its structure and no data yet. False, and logged, when the root element is another.
    /// Throws `EConvertError` for a number or date that is none.
    static bool XML2Data(const XmlDocument& document, TDataMessage& message);
    /// None for data that is no document in this form. The stream's position stays.
    static std::optional<GenericXmlType> IdentifyXML(Stream& stream);
};

} // namespace qx5
