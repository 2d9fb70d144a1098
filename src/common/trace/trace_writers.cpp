#include "common/trace/trace_writers.h"

#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/pki/certificate.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

constexpr std::size_t kBytesPerLine = 16;

/// RFC 5024, 5.3.2 and 8.2: SSIDPSWD, in a bare command or behind the header of a stream buffer.
Bytes WithoutPassword(BytesView data) {
    constexpr char kStreamHeaderStart = 0x10;
    constexpr std::size_t kStreamHeaderSize = 4, kPasswordOffset = 27, kPasswordSize = 8;
    Bytes masked(data);
    const std::size_t start = data.starts_with(kStreamHeaderStart) ? kStreamHeaderSize : 0;
    if (data.size() > start + kPasswordOffset && data[start] == 'X')
        std::fill_n(masked.begin() + start + kPasswordOffset,
                    std::min(kPasswordSize, data.size() - start - kPasswordOffset), '*');
    return masked;
}

std::vector<std::string> DumpLines(BytesView data) {
    std::vector<std::string> lines = HexLines(data, kBytesPerLine);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        std::string characters(data.substr(line * kBytesPerLine, kBytesPerLine));
        std::ranges::replace_if(
            characters, [](char c) { return c < ' ' || c > '~'; }, '.');
        lines[line] = FitString(lines[line], 3 * kBytesPerLine + 1) + characters;
    }
    return lines;
}

std::string LocalTimeText(SystemTime time) {
    return DateTimeToStr(DateTime::FromSystem(time));
}

} // namespace

void TraceWriter::Write(std::string_view layer, std::string_view text, const std::vector<std::string>& details) const {
    if (file_)
        file_->Write(layer, text, details);
}

void TraceWriter::WriteDetails(const std::vector<std::string>& details) const {
    if (file_)
        file_->WriteDetails(details);
}

void TraceWriter::Dump(std::string_view layer, std::string_view title, BytesView data) const {
    if (file_)
        file_->Write(layer, Format("%s (%d bytes)", title, data.size()), DumpLines(WithoutPassword(data)));
}

void ODbgTLS::CertOut(const Certificate& certificate, std::string_view errorText) const {
    if (!IsActive())
        return;
    TLSStatus(Format("Certificate error - %s", errorText),
              {"    Subject: " + certificate.Subject().CommonName(),
               "     Issuer: " + certificate.Issuer().CommonName(),
               Format(" Valid from: %s, Valid until : %s", LocalTimeText(certificate.NotBefore()),
                      LocalTimeText(certificate.NotAfter())),
               "     Serial: " + ToHex(certificate.SerialNumber()), "       SHA1: " + ToHex(certificate.Sha1())});
}

void ODbgTLS::DumpRecord(std::string_view title, BytesView data) const {
    if (dumpRecords_)
        Dump("TLS", title, data);
}

void TAS2Debugger::DebugData(std::string_view text, Stream& data) const {
    if (!IsActive())
        return;
    std::vector<std::string> lines = SplitLines(text);
    std::erase(lines, "");
    Write("AS2", JoinLines(lines), {"[data start]"});
    try {
        const PositionKeeper keeper(data);
        data.Seek(0);
        // Block by block, so that memory does not grow with the message; a longer line than a block is broken.
        for (Bytes block = data.ReadUpTo(kStreamBlockSize); !block.empty();) {
            const std::size_t lineEnd = block.rfind('\n');
            const std::size_t whole = lineEnd == block.npos ? block.size() : lineEnd + 1;
            WriteDetails(SplitLines(BytesView(block).substr(0, whole)));
            block = block.substr(whole) + data.ReadUpTo(kStreamBlockSize);
        }
    } catch (const Exception&) {
        WriteDetails({"Stream error"});
    }
    WriteDetails({"[data end]"});
}

} // namespace qx5
