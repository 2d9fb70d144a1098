#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/generic_xml/xml_names.h"
#include "edi/model/structure_reports.h"
#include "edi/x12/isa_header.h"
#include "edi/x12/x12_model.h"
#include "edi/x12/x12_validator.h"
#include "platform/position_keeper.h"
#include "platform/scope_exit.h"

namespace qx5 {
namespace {

/// Whether an ISA stands behind the first interchange's terminator, where a further interchange would begin.
bool HoldsFurtherInterchange(AnsiView text, const IsaHeader& isa) {
    const AnsiString start = AnsiString("ISA") + isa.elementSeparator;
    for (std::size_t found = text.find(start, 1); found != AnsiView::npos; found = text.find(start, found + 1)) {
        std::size_t before = found;
        while (before > 0 && static_cast<unsigned char>(text[before - 1]) <= ' ')
            --before;
        if (before > 0 && text[before - 1] == isa.segmentTerminator)
            return true;
    }
    return false;
}

/// Writes each occurrence as the validator matches it, as `XmlDocument::Save` with indentation would write the
/// whole tree: a group's element stays open until an occurrence outside it comes, a segment's element is written
/// whole and its occurrence then dropped from the model, so that the model never holds more than one segment.
class StreamWriter final : public TX12Validator::Observer {
public:
    StreamWriter(IDataModel& model, TX12Object& message, const TMsgInfos& info, Sink& sink)
        : message_(message), exporter_(model), sink_(sink) {
        scratch_ = document_.CreateRoot(GenericXmlRootName(info), GetNamespaceURI(info));
        sink_.Write(Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<%s xmlns=\"%s\">", GenericXmlRootName(info),
                           GetNamespaceURI(info)));
        open_.push_back({&message, GenericXmlRootName(info)});
    }

    void Opened(TX12Object& group) override {
        CloseTo(group.parent);
        const std::string& name = exporter_.ChildName(group.parent, &group);
        NewLine();
        sink_.Write("<" + name + ">");
        open_.push_back({&group, name});
    }

    void Stored(TX12Object& segment) override {
        CloseTo(segment.parent);
        const XmlNode element = scratch_.AppendElement(exporter_.ChildName(segment.parent, &segment));
        const ScopeExit dropped([&] {
            element.Delete();
            message_.ClearData();
        });
        exporter_.WriteContent(&segment, element);
        NewLine();
        element.SaveIndented(sink_, static_cast<int>(open_.size()));
    }

    void End() {
        CloseTo(&message_);
        sink_.Write("\r\n</" + open_.front().name + ">\r\n");
    }

private:
    struct Open {
        Node* node;
        std::string name;
    };

    void NewLine() { sink_.Write("\r\n" + std::string(open_.size(), '\t')); }

    void CloseTo(Node* parent) {
        while (open_.size() > 1 && open_.back().node != parent) {
            const std::string name = std::move(open_.back().name);
            open_.pop_back();
            NewLine();
            sink_.Write("</" + name + ">");
        }
        if (open_.back().node != parent)
            throw Exception(Format("The occurrence of \"%s\" has no open parent.", parent ? parent->id : ""));
    }

    TX12Object& message_;
    GenericXmlExporter exporter_;
    Sink& sink_;
    XmlDocument document_;
    XmlNode scratch_ = XmlNode(nullptr);
    std::vector<Open> open_;
};

} // namespace

bool TDataModel_ASCX12::StreamGenericXml(AnsiView data, const TMsgInfos& info, Sink& sink) {
    const auto isa = ReadIsaHeader(data);
    if (!isa.header || HoldsFurtherInterchange(data, *isa.header))
        return false;
    const ScopeExit ended([this] {
        StructureReports::ReadEnded();
        ClearData();
    });
    ClearData();
    const auto operation = SysWatch().BeginOperation("X12PARSE");
    auto parser = TX12Parser::Open(data);
    if (!parser)
        return false;
    StreamWriter writer(*this, message_, info, sink);
    TX12Validator(message_, *parser, &writer).ValidateData();
    writer.End();
    return true;
}

} // namespace qx5

namespace qx5 {

bool TDataModel_ASCX12::StreamGenericXml(Stream& data, const TMsgInfos& info, Sink& sink) {
    // Received data is held in memory already, and is read there rather than copied.
    const PositionKeeper keeper(data);
    data.Seek(0);
    const auto* memory = dynamic_cast<const MemoryStream*>(&data);
    const Bytes copy = memory ? Bytes() : data.ReadAll();
    return StreamGenericXml(AsAnsi(memory ? memory->Data() : copy), info, sink);
}

} // namespace qx5
