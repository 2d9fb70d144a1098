#pragma once

#include "platform/error.h"
#include "platform/stream.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx5 {

/// A MIME structure that cannot be read, or that breaks one of our limits.
class EMimeError : public EPeerFault {
public:
    using EPeerFault::EPeerFault;
};

/// The header fields of a MIME entity (RFC 2045, RFC 5322), in their order. Names compare without case.
class MimeHeader {
public:
    /// At most this many fields, and this many bytes in all, are read from outside.
    static constexpr std::size_t kMaxFields = 200;
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    /// Reads "Name: value" lines, unfolding continuation lines, up to the empty line or the end of `text`.
    static MimeHeader Parse(std::string_view text);
    /// Reads the head of an entity from `source` up to and including the empty line; what follows stays unread.
    static MimeHeader Read(Source& source);

    /// The first value; empty when there is none.
    std::string Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    /// Replaces the first field of that name, or adds one. Throws when the value holds a control character, so
    /// that no outside text can add a field of its own.
    void Set(std::string_view name, std::string_view value);
    void Remove(std::string_view name);

    /// "Name: value" lines, each ended by CR LF, without the empty line.
    std::string ToText() const;
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

/// A field value with parameters, such as a Content-Type (RFC 2045, 5.1) or Content-Disposition (RFC 2183).
struct HeaderValue {
    std::string value;                             ///< in lower case: "multipart/signed"
    std::map<std::string, std::string> parameters; ///< names in lower case, values unquoted

    static HeaderValue Parse(std::string_view text);
    std::string Parameter(std::string_view name) const;
};

/// A parameter value as a quoted string when it needs quotes; throws for control characters.
std::string QuoteParameter(std::string_view value);
/// Throws `EMimeError` when the text holds a control character; else gives it back.
std::string CheckedFieldValue(std::string_view value);

} // namespace qx5
