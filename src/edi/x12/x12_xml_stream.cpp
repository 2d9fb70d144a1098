#include "edi/model/generic_xml/xml_stream_writer.h"
#include "edi/model/structure_reports.h"
#include "edi/x12/isa_header.h"
#include "edi/x12/x12_model.h"
#include "edi/x12/x12_validator.h"
#include "platform/position_keeper.h"
#include "platform/scope_exit.h"

#include <array>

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

/// Writes each occurrence as the validator matches it, and drops a segment's occurrence from the model once it is
/// written, so that the model never holds more than one segment.
class StreamWriter final : public TX12Validator::Observer {
public:
    StreamWriter(IDataModel& model, TX12Object& message, const TMsgInfos& info, Sink& sink)
        : message_(message), writer_(model, info, sink, false) {}

    void Opened(TX12Object& group) override { writer_.Opened(group); }
    void Stored(TX12Object& segment) override {
        const ScopeExit dropped([&] { message_.ClearData(); });
        writer_.Stored(segment);
    }
    void End() { writer_.End(); }

private:
    TX12Object& message_;
    GenericXmlStreamWriter writer_;
};

/// A parser for data that holds one interchange and no further one, from its start; none for other data.
std::optional<TX12Parser> OpenSingleInterchange(Stream& data) {
    const Bytes head = data.ReadUpTo(kIsaRoom);
    const auto isa = ReadIsaHeader(AsAnsi(head));
    if (!isa.header)
        return std::nullopt;
    FurtherInterchangeScan scan(isa.header->elementSeparator, isa.header->segmentTerminator);
    scan.Pass(AsAnsi(head).substr(isa.header->start + 1));
    for (Bytes piece = data.ReadUpTo(kIsaRoom); !piece.empty() && !scan.Found(); piece = data.ReadUpTo(kIsaRoom))
        scan.Pass(AsAnsi(piece));
    if (scan.Found())
        return std::nullopt;
    data.Seek(0);
    return TX12Parser::Open(data);
}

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
StreamedXml TDataModel_ASCX12::StreamGenericXml(Stream& data, const TMsgInfos& info, Sink& sink) {
    const PositionKeeper keeper(data);
    data.Seek(0);
    bool isWritten = false;
    if (const auto* memory = dynamic_cast<const MemoryStream*>(&data)) {
        isWritten = StreamGenericXml(AsAnsi(memory->Data()), info, sink);
    } else if (auto parser = OpenSingleInterchange(data)) {
        isWritten = StreamGenericXml(*parser, info, sink);
    }
    return isWritten ? StreamedXml::written : StreamedXml::notStreamed;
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
