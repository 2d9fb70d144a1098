#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/generic_xml/xml_names.h"
#include "edi/model/structure_reports.h"
#include "edi/x12/isa_header.h"
#include "edi/x12/x12_model.h"
#include "edi/x12/x12_validator.h"
#include "platform/position_keeper.h"
#include "platform/scope_exit.h"
#include "platform/xml/xml_text.h"

#include <array>
#include <unordered_set>

namespace qx5 {
namespace {

/// How much is read at a time while data is looked through.
constexpr std::size_t kIsaRoom = 64 * 1024;

/// Looks through data, piece by piece, for an ISA behind a segment terminator, where a further interchange begins.
class FurtherInterchangeScan {
public:
    FurtherInterchangeScan(char elementSeparator, char terminator) : terminator_(terminator) {
        pattern_[3] = elementSeparator;
    }

    void Pass(AnsiView piece) {
        for (const char c : piece) {
            if (matched_ > 0 && c == pattern_[matched_]) {
                found_ |= ++matched_ == pattern_.size();
                matched_ %= pattern_.size();
                continue;
            }
            matched_ = c == pattern_[0] && last_ == terminator_ ? 1 : 0;
            if (static_cast<unsigned char>(c) > ' ')
                last_ = c;
        }
    }
    bool Found() const { return found_; }

private:
    std::array<char, 4> pattern_{'I', 'S', 'A', '*'};
    char terminator_;
    char last_ = '\0'; ///< the last character that is no blank or line break, in front of a match
    std::size_t matched_ = 0;
    bool found_ = false;
};

/// A segment's element as `XmlDocument::Save` with indentation writes it `level` deep, put straight into text: an
/// element without content closes itself, one with text keeps it on its line, one with elements gives each a line.
class IndentedText final : public GenericXmlOutput {
public:
    /// `checked` holds the names already found good.
    IndentedText(Bytes& out, std::size_t level, std::unordered_set<std::string>& checked)
        : out_(out), level_(level), checked_(checked) {}

    void Open(const std::string& name) override {
        Begin(name);
        open_.push_back({&name, false});
    }
    void Close() override {
        const Element element = open_.back();
        open_.pop_back();
        if (!element.hasContent) {
            out_ += "/>";
            return;
        }
        NewLine(open_.size());
        out_ += "</";
        out_ += *element.name;
        out_ += '>';
    }
    void Text(const std::string& name, std::string_view text) override {
        if (text.empty())
            return Empty(name);
        Begin(name);
        out_ += '>';
        AppendXmlContent(out_, text);
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    void Empty(const std::string& name) override {
        Begin(name);
        out_ += "/>";
    }

private:
    struct Element {
        const std::string* name;
        bool hasContent;
    };
    /// As deep as the library indents at most.
    static constexpr std::size_t kDeepest = 60;

    void Begin(const std::string& name) {
        Checked(name);
        if (!open_.empty()) {
            if (!open_.back().hasContent)
                out_ += '>';
            open_.back().hasContent = true;
            NewLine(open_.size());
        }
        out_ += '<';
        out_ += name;
    }
    void NewLine(std::size_t depth) {
        out_ += "\r\n";
        out_.append(std::min(level_ + depth, kDeepest), '\t');
    }
    void Checked(const std::string& name) {
        if (checked_.insert(name).second)
            CheckXmlName(name);
    }

    Bytes& out_;
    std::size_t level_;
    std::vector<Element> open_;
    std::unordered_set<std::string>& checked_;
};

/// Writes each occurrence as the validator matches it, as `XmlDocument::Save` with indentation would write the
/// whole tree: a group's element stays open until an occurrence outside it comes, a segment's element is written
/// whole and its occurrence then dropped from the model, so that the model never holds more than one segment.
class StreamWriter final : public TX12Validator::Observer {
public:
    StreamWriter(IDataModel& model, TX12Object& message, const TMsgInfos& info, Sink& sink)
        : message_(message), exporter_(model), sink_(sink) {
        Write(Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<%s xmlns=\"%s\">", GenericXmlRootName(info),
                     GetNamespaceURI(info)));
        open_.push_back({&message, GenericXmlRootName(info)});
    }

    void Opened(TX12Object& group) override {
        CloseTo(group.parent);
        const std::string& name = exporter_.ChildName(group.parent, &group);
        NewLine();
        Write("<" + name + ">");
        open_.push_back({&group, name});
    }

    void Stored(TX12Object& segment) override {
        CloseTo(segment.parent);
        const ScopeExit dropped([&] { message_.ClearData(); });
        NewLine();
        IndentedText element(pending_, open_.size(), checkedNames_);
        element.Open(exporter_.ChildName(segment.parent, &segment));
        exporter_.WriteContent(&segment, element);
        element.Close();
        if (pending_.size() >= kFlushAt)
            Flush();
    }

    void End() {
        CloseTo(&message_);
        Write("\r\n</" + open_.front().name + ">\r\n");
        Flush();
    }

private:
    struct Open {
        Node* node;
        std::string name;
    };

    /// The output is gathered into larger writes: an element is a few dozen bytes.
    static constexpr std::size_t kFlushAt = 256 * 1024;

    void Write(BytesView data) { pending_ += data; }
    void Flush() {
        sink_.Write(pending_);
        pending_.clear();
    }
    void NewLine() {
        pending_ += "\r\n";
        pending_.append(open_.size(), '\t');
    }

    void CloseTo(Node* parent) {
        while (open_.size() > 1 && open_.back().node != parent) {
            const std::string name = std::move(open_.back().name);
            open_.pop_back();
            NewLine();
            Write("</" + name + ">");
        }
        if (open_.back().node != parent)
            throw Exception(Format("The occurrence of \"%s\" has no open parent.", parent ? parent->id : ""));
    }

    TX12Object& message_;
    GenericXmlExporter exporter_;
    Sink& sink_;
    Bytes pending_;
    std::vector<Open> open_;
    std::unordered_set<std::string> checkedNames_;
};

} // namespace

bool TDataModel_ASCX12::StreamGenericXml(AnsiView data, const TMsgInfos& info, Sink& sink) {
    const auto isa = ReadIsaHeader(data);
    if (!isa.header)
        return false;
    FurtherInterchangeScan scan(isa.header->elementSeparator, isa.header->segmentTerminator);
    scan.Pass(data.substr(isa.header->start + 1));
    if (scan.Found())
        return false;
    auto parser = TX12Parser::Open(data);
    return parser && StreamGenericXml(*parser, info, sink);
}

/// Data in memory is read there; other data is looked through once for a further interchange, then read in pieces.
bool TDataModel_ASCX12::StreamGenericXml(Stream& data, const TMsgInfos& info, Sink& sink) {
    const PositionKeeper keeper(data);
    data.Seek(0);
    if (const auto* memory = dynamic_cast<const MemoryStream*>(&data))
        return StreamGenericXml(AsAnsi(memory->Data()), info, sink);
    const Bytes head = data.ReadUpTo(kIsaRoom);
    const auto isa = ReadIsaHeader(AsAnsi(head));
    if (!isa.header)
        return false;
    FurtherInterchangeScan scan(isa.header->elementSeparator, isa.header->segmentTerminator);
    scan.Pass(AsAnsi(head).substr(isa.header->start + 1));
    for (Bytes piece = data.ReadUpTo(kIsaRoom); !piece.empty() && !scan.Found(); piece = data.ReadUpTo(kIsaRoom))
        scan.Pass(AsAnsi(piece));
    if (scan.Found())
        return false;
    data.Seek(0);
    auto parser = TX12Parser::Open(data);
    return parser && StreamGenericXml(*parser, info, sink);
}

bool TDataModel_ASCX12::StreamGenericXml(TX12Parser& parser, const TMsgInfos& info, Sink& sink) {
    const ScopeExit ended([this] {
        StructureReports::ReadEnded();
        ClearData();
    });
    ClearData();
    const auto operation = SysWatch().BeginOperation("X12PARSE");
    StreamWriter writer(*this, message_, info, sink);
    TX12Validator(message_, parser, &writer).ValidateData();
    writer.End();
    return true;
}

} // namespace qx5
