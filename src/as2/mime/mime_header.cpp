/*
 * Turns MIME header text into an ordered list of names and values and back, and takes single field
 * values apart into a main value with parameters. Read collects bytes from a stream up to the
 * blank line and hands them to Parse, so both keep the same size limit and line rules. Lookups
 * ignore case and stop at the first match, while Remove drops every match. Set and QuoteParameter
 * run the values they are given through CheckedFieldValue, so a line break in one of them throws
 * instead of starting a new field in the output.
 */
#include "as2/mime/mime_header.h"

#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

// Tab passes because it is ordinary blank space in a field value. Bytes from 0x80 up pass too, so
// UTF-8 text is accepted; the cast keeps them from comparing as negative numbers where char is
// signed.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

MimeHeader MimeHeader::Parse(std::string_view text) {
    if (text.size() > kMaxBytes)
        throw EMimeError(Tr("The MIME header is too long"));
    MimeHeader header;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        // For a last line without a line feed, end is text.size(), so this steps beyond the text
        // and ends the loop.
        at = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            break;
        if (line.front() == ' ' || line.front() == '\t') {
            // A continuation needs a field before it to be added to.
            if (header.fields_.empty())
                throw EMimeError(Tr("A MIME header begins with a continuation line"));
            // The line break and the indentation shrink to one space: "a;" followed by a line of
            // tab and "b=1" becomes "a; b=1".
            header.fields_.back().second += " " + std::string(TrimView(line));
            continue;
        }
        const std::size_t colon = line.find(':');
        // A colon in first place would mean an empty name. The message quotes at most 80 bytes of
        // the line.
        if (colon == std::string_view::npos || colon == 0)
            throw EMimeError(Format(Tr("Invalid MIME header line \"%s\""), line.substr(0, 80)));
        if (header.fields_.size() >= kMaxFields)
            throw EMimeError(Tr("The MIME header has too many fields"));
        header.fields_.emplace_back(std::string(TrimView(line.substr(0, colon))),
                                    std::string(TrimView(line.substr(colon + 1))));
    }
    return header;
}

MimeHeader MimeHeader::Read(Source& source) {
    std::string text;
    char c = 0;
    while (true) {
        // Reading byte by byte takes nothing of the body from the source, which has no way here to
        // give bytes back. The end of the source also ends the header.
        if (source.Read({&c, 1}) == 0)
            break;
        text += c;
        if (text.size() > kMaxBytes)
            throw EMimeError(Tr("The MIME header is too long"));
        // The last two cases are a header without fields, where the very first line is already the
        // empty one.
        if (text.ends_with("\n\n") || text.ends_with("\r\n\r\n") || text == "\r\n" || text == "\n")
            break;
    }
    return Parse(text);
}

std::string MimeHeader::Get(std::string_view name) const {
    const auto found = std::ranges::find_if(fields_, [&](const auto& field) { return SameText(field.first, name); });
    return found == fields_.end() ? std::string() : found->second;
}

bool MimeHeader::Has(std::string_view name) const {
    return std::ranges::any_of(fields_, [&](const auto& field) { return SameText(field.first, name); });
}

void MimeHeader::Set(std::string_view name, std::string_view value) {
    // Checked before the list is touched, so that a refused value leaves the fields as they were.
    std::string checked = CheckedFieldValue(value);
    const auto found = std::ranges::find_if(fields_, [&](const auto& field) { return SameText(field.first, name); });
    if (found != fields_.end())
        found->second = std::move(checked);
    else
        fields_.emplace_back(std::string(name), std::move(checked));
}

void MimeHeader::Remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& field) { return SameText(field.first, name); });
}

std::string MimeHeader::ToText() const {
    std::string text;
    for (const auto& [name, value] : fields_)
        text += name + ": " + value + "\r\n";
    return text;
}

HeaderValue HeaderValue::Parse(std::string_view text) {
    HeaderValue result;
    std::size_t at = text.find(';');
    // Without a semicolon at is npos, so the whole text is the value and the loop below does not
    // run.
    result.value = Lower(TrimView(text.substr(0, at)));
    // Each pass starts on the semicolon before a parameter. In multipart/signed; boundary="a;b";
    // micalg=sha1 the quoted branch looks for the next semicolon only from the closing quote on,
    // so boundary becomes a;b and the next pass reads micalg.
    while (at != std::string_view::npos && at < text.size()) {
        ++at;
        const std::size_t equals = text.find('=', at);
        if (equals == std::string_view::npos)
            break;
        std::string name = Lower(TrimView(text.substr(at, equals - at)));
        std::size_t pos = equals + 1;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        std::string value;
        if (pos < text.size() && text[pos] == '"') {
            for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the value. A backslash at the very end of the text stands for itself.
                if (text[pos] == '\\' && pos + 1 < text.size())
                    ++pos;
                value += text[pos];
            }
            at = text.find(';', pos);
        } else {
            at = text.find(';', pos);
            value = std::string(TrimView(text.substr(pos, at == std::string_view::npos ? at : at - pos)));
        }
        // emplace keeps the first of two parameters with the same name. Parameters beyond the 32nd
        // are dropped without an error.
        if (!name.empty() && result.parameters.size() < 32)
            result.parameters.emplace(std::move(name), std::move(value));
    }
    return result;
}

std::string HeaderValue::Parameter(std::string_view name) const {
    const auto found = parameters.find(Lower(name));
    return found == parameters.end() ? std::string() : found->second;
}

std::string CheckedFieldValue(std::string_view value) {
    if (std::ranges::any_of(value, IsControl))
        throw EMimeError(Tr("A header value holds a control character"));
    return std::string(value);
}

std::string QuoteParameter(std::string_view value) {
    // Called for its exception only; the returned copy is not needed.
    CheckedFieldValue(value);
    constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?= \t";
    // An empty value and one with bytes beyond ASCII are quoted as well. A value such as a"b comes
    // out as "a\"b".
    const bool plain = !value.empty() && value.find_first_of(kSpecials) == std::string_view::npos &&
                       std::ranges::all_of(value, [](unsigned char c) { return c < 0x80; });
    if (plain)
        return std::string(value);
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace qx5
