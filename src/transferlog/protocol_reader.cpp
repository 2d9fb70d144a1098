#include "transferlog/protocol_reader.h"

#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/compression.h"
#include "platform/file_stream.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::size_t kLongestElement = 16 * 1024 * 1024;

std::string Unescaped(std::string_view text) {
    constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    std::string result(text);
    if (text.find('&') != text.npos)
        for (const auto& [entity, character] : kEntities)
            result = ReplaceAll(result, entity, character);
    return result;
}

/// `key` is the attribute's name between a blank and `="`.
std::string AttributeOf(std::string_view startTag, std::string_view key) {
    const std::size_t found = startTag.find(key);
    if (found == startTag.npos)
        return {};
    const std::string_view rest = startTag.substr(found + key.size());
    return Unescaped(rest.substr(0, rest.find('"')));
}

bool Digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

/// The protocol's own form of a time, read without the general picture reader, which costs more than the rest of
/// an element.
std::optional<DateTime> ProtocolTime(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return StrToDateTimeFmt(kProtocolTimeFormat, text);
    for (const std::size_t at : {0, 5, 8, 11, 14, 17})
        if (!Digits(text.substr(at, at == 0 ? 4 : 2)))
            return StrToDateTimeFmt(kProtocolTimeFormat, text);
    return DateTime::TryFrom({Number(text.substr(0, 4)), Number(text.substr(5, 2)), Number(text.substr(8, 2)),
                              Number(text.substr(11, 2)), Number(text.substr(14, 2)), Number(text.substr(17, 2))});
}

/// `xml` runs from a "<" to the first ">" behind the next "<". None when that is not one whole element.
std::optional<ProtocolElement> ParseElement(std::string_view xml, bool keepXml) {
    const bool isJobEvent = xml.starts_with("<jobev ") && xml.ends_with("</jobev>");
    if (!isJobEvent && !(xml.starts_with("<swevent ") && xml.ends_with("</swevent>")))
        return std::nullopt;
    const std::size_t tagEnd = xml.find('>');
    const std::size_t textEnd = xml.find('<', 1);
    if (textEnd < tagEnd || textEnd != xml.rfind('<'))
        return std::nullopt;
    const std::string_view tag = xml.substr(0, tagEnd);
    return ProtocolElement{.nodeType = isJobEvent ? TProtocolNodeType::pnJobEvent : TProtocolNodeType::pnSysWatchEvent,
                           .eventType = static_cast<JobEvent>(AttributeOf(tag, " ev=\"")[0]),
                           .text = Trim(Unescaped(xml.substr(tagEnd + 1, textEnd - tagEnd - 1))),
                           .dateTime = ProtocolTime(AttributeOf(tag, " time=\"")).value_or(DateTime()),
                           .idChain = StringTOIDChain(AttributeOf(tag, " id=\"")),
                           .partner = AttributeOf(tag, " partner=\""),
                           .swOp = AttributeOf(tag, " sender=\""),
                           .swMsgType = StrToIntDef(AttributeOf(tag, " type=\""), -1),
                           .xmlLine = keepXml ? std::string(xml) : std::string()};
}

/// Cuts a text into candidates for elements. No "<" stands unescaped in one but that of its end tag, so after any
/// damage the next "<" is a fresh start.
class ElementScanner {
public:
    /// `start` is where the source stands in the text.
    ElementScanner(Source& source, std::int64_t start, bool keepXml)
        : source_(source), dropped_(start), keepXml_(keepXml) {}

    void Skip(std::int64_t count) {
        while (Position() < count && (next_ < buffer_.size() || Fill()))
            next_ += std::min<std::size_t>(buffer_.size() - next_, count - Position());
    }

    /// None at the end. An element that is still being written at the end is no damage: it is read once whole.
    std::optional<ProtocolElement> Next() {
        for (;;) {
            next_ = std::min(buffer_.find('<', next_), buffer_.size());
            const BytesView rest = BytesView(buffer_).substr(next_);
            const std::size_t end = rest.find('>', rest.find('<', 1));
            if (end == rest.npos && rest.size() <= kLongestElement) {
                if (!Fill())
                    return std::nullopt;
                continue;
            }
            auto element = end == rest.npos ? std::nullopt : ParseElement(rest.substr(0, end + 1), keepXml_);
            if (!element && !damagedAt_)
                damagedAt_ = Position();
            next_ += element ? end + 1 : 1;
            if (element)
                return element;
        }
    }

    /// Where damaged text began that lies before the element `Next` gave last; none when there was none.
    std::optional<std::int64_t> TakeDamage() { return std::exchange(damagedAt_, std::nullopt); }

    std::int64_t Position() const { return dropped_ + static_cast<std::int64_t>(next_); }

private:
    bool Fill() {
        dropped_ = Position();
        buffer_.erase(0, std::exchange(next_, 0));
        const Bytes more = source_.ReadUpTo(kStreamBlockSize);
        buffer_ += more;
        return !more.empty();
    }

    Source& source_;
    Bytes buffer_;
    std::size_t next_ = 0;
    std::int64_t dropped_ = 0;
    std::optional<std::int64_t> damagedAt_;
    bool keepXml_;
};

} // namespace

void TProtocolSAXReader::Load(const Path& file, std::int64_t offset) {
    const auto operation = SysWatch().BeginOperation("SAXREAD");
    TFileStreamEx stream(file);
    std::optional<InflateSource> inflated;
    if (SameText(file.extension().native(), ".gz"))
        inflated.emplace(stream);
    else if (offset > 0)
        stream.Seek(std::min(offset, stream.Size()));
    ElementScanner scanner(inflated ? static_cast<Source&>(*inflated) : stream, inflated ? 0 : stream.Position(),
                           keepXml_);
    scanner.Skip(offset);
    streamSize_ = scanner.Position();

    constexpr auto kStep = static_cast<std::int64_t>(kStreamBlockSize);
    SysWatch().ProgressInit(stream.Size() / kStep);
    const auto reportDamage = [&] {
        if (const auto damaged = scanner.TakeDamage(); damaged && onDamage_)
            onDamage_(*damaged);
    };
    bool ended = true;
    for (std::int64_t reported = 0; const auto element = scanner.Next();) {
        streamSize_ = scanner.Position();
        reportDamage();
        if (!onEvent_(*element)) {
            ended = false;
            break;
        }
        if (stream.Position() / kStep != reported)
            SysWatch().ProgressTo(reported = stream.Position() / kStep);
    }
    if (ended)
        reportDamage();
    SysWatch().ProgressMax();
}

} // namespace qx5
