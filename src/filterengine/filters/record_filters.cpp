#include "filterengine/filters/record_filters.h"

#include "filterengine/filters/ebcdic.h"
#include "foundation/buffered_streams.h"
#include "foundation/numbers.h"

namespace qx5 {
namespace {

using enum TFilterResult;

constexpr char kEbcdicLineFeed = 0x25;
constexpr std::int64_t kProgressBlock = 32768;

/// Runs `convertRecord` while the input has more, between buffers, and reports the progress in blocks.
template <typename ConvertRecord>
void ConvertRecords(Stream& input, Sink& output, ConvertRecord convertRecord) {
    SysWatch().ProgressInit((input.Size() + kProgressBlock - 1) / kProgressBlock);
    TBufferedReadStream reader(input);
    BufferedSink writer(output);
    for (std::int64_t reported = 0; !reader.AtEnd();) {
        convertRecord(reader, writer);
        if (input.Position() != reported)
            SysWatch().ProgressTo((reported = input.Position()) / kProgressBlock);
    }
    writer.Flush();
    SysWatch().ProgressMax();
}

/// Copies `limit` bytes, or fewer at the end. Gives the count.
std::size_t CopyRecord(TBufferedReadStream& reader, Sink& writer, std::size_t limit) {
    std::size_t copied = 0;
    while (copied < limit && !reader.AtEnd()) {
        const BytesView piece = reader.Peek(std::min(limit - copied, kStreamBlockSize));
        writer.Write(piece);
        copied += piece.size();
        reader.Skip(std::ssize(piece));
    }
    return copied;
}

void RecordToLine(TBufferedReadStream& reader, Sink& writer, BytesView lineEnd) {
    const auto high = reader.ReadByte();
    const auto low = reader.ReadByte();
    if (!high || !low)
        return;
    const std::size_t length = static_cast<unsigned char>(*high) * 256U + static_cast<unsigned char>(*low);
    if (CopyRecord(reader, writer, length) > 0 || length == 0)
        writer.Write(lineEnd);
}

void LineToRecord(TBufferedReadStream& reader, Sink& writer, char lineFeed, std::size_t maxLength) {
    const BytesView window = reader.Peek(maxLength + 2);
    const std::size_t feed = window.find(lineFeed);
    BytesView record = window.substr(0, feed);
    if (feed != window.npos && record.ends_with('\r'))
        record.remove_suffix(1);
    const bool wholeLine = feed != window.npos && record.size() <= maxLength;
    record = record.substr(0, maxLength);

    const char length[] = {static_cast<char>(record.size() >> 8), static_cast<char>(record.size())};
    writer.Write({length, sizeof length});
    writer.Write(record);
    reader.Skip(static_cast<std::int64_t>(wholeLine ? feed + 1 : record.size()));
}

/// A signed, compressed or encrypted file has no lines any more; converting it again would destroy it.
bool IsEnveloped(const TPinItem& item) {
    const auto isSet = [&](std::string_view flag) { return item.metaData.GetValue(flag) == "1"; };
    return isSet("Signed") || isSet("GZip") || isSet("Encrypted");
}

int DataSetLength(const TPinItem& item) {
    return StrToIntDef(item.metaData.GetValue("DataSetLength"), 0);
}

} // namespace

TFilterResult TFilter_ToEbcdic::Execute() {
    if (GetInputItem().metaData.GetValue("Ebcdic") == "1" || !(doEbcdic_ || doCrLf_) || IsEnveloped(GetInputItem())) {
        PassThrough();
        return frOK;
    }
    auto output = NewDataStream();
    GermanAnsiToEbcdicStream(InputData(), *output, {doEbcdic_, doCrLf_}, true);
    TPinItem& converted = PassData(std::move(output));
    if (doEbcdic_)
        converted.metaData.SetValue("Ebcdic", "1");
    return frOK;
}

TFilterResult TFilter_ToANSI::Execute() {
    if (GetInputItem().metaData.GetValue("Ebcdic") == "0" || (testVda_ && !IsEbcDic(InputData()))) {
        PassThrough();
        return frOK;
    }
    auto output = NewDataStream();
    GermanEbcdicToAnsiStream(InputData(), *output, true);
    PassData(std::move(output)).metaData.SetValue("Ebcdic", "0");
    return frOK;
}

TFilterResult TFilter_InsertCRLF::Execute() {
    const int length = DataSetLength(GetInputItem());
    if (GetInputItem().metaData.GetValue("NeedsCRLF") == "0" || length <= 0) {
        PassThrough();
        return frOK;
    }
    auto output = NewDataStream();
    ConvertRecords(InputData(), *output, [&](TBufferedReadStream& reader, Sink& writer) {
        CopyRecord(reader, writer, static_cast<std::size_t>(length));
        writer.Write("\r\n");
    });
    SysWatch().Status(Format(Tr("Line breaks (CRLF) inserted into data every %d bytes."), length));
    PassData(std::move(output)).metaData.SetValue("NeedsCRLF", "0");
    return frOK;
}

TFilterResult TFilter_FormatVtoCRLF::Execute() {
    if (DataSetLength(GetInputItem()) >= 0) {
        PassThrough();
        return frOK;
    }
    const Bytes lineEnd = {'\r', GetInputItem().metaData.GetValue("Ebcdic") == "0" ? '\n' : kEbcdicLineFeed};
    auto output = NewDataStream();
    ConvertRecords(InputData(), *output,
                   [&](TBufferedReadStream& reader, Sink& writer) { RecordToLine(reader, writer, lineEnd); });
    SysWatch().Status(Tr("Variable length data sets converted to line breaks (CRLF)."));
    PassData(std::move(output)).metaData.AddMetaData({{"DataSetLength", "0"}, {"NeedsCRLF", "0"}});
    return frOK;
}

TFilterResult TFilter_CRLFtoFormatV::Execute() {
    if (maxRec_ <= 0 || IsEnveloped(GetInputItem())) {
        PassThrough();
        return frOK;
    }
    auto output = NewDataStream();
    ConvertRecords(InputData(), *output, [this](TBufferedReadStream& reader, Sink& writer) {
        LineToRecord(reader, writer, isEbcdic_ ? kEbcdicLineFeed : '\n', static_cast<std::size_t>(maxRec_));
    });
    SysWatch().Status(Tr("Line breaks (CRLF) converted to variable data set lengths."));
    PassData(std::move(output));
    return frOK;
}

} // namespace qx5
