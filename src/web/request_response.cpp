/*
 * Holds a request's parameters and the XML document of its answer, and filters the parameters by
 * what an action declares. A descriptor first tells by HasID whether a query is its own;
 * FilterActionParameters then decodes, measures and checks the declared parameters and replaces
 * the request's list with those that passed. Text is UTF-8 throughout, except that lengths and
 * white-lists are checked on an 8-bit copy. The error makers translate through TrPage, so they
 * depend on the page language of the calling thread.
 */
#include "web/request_response.h"

#include "platform/ansi_string.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "web/page_language.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr AnsiView kAlpha = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ\xe4\xc4\xf6\xd6\xfc\xdc\xdf ";
constexpr AnsiView kAlphaNum =
    "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ\xe4\xc4\xf6\xd6\xfc\xdc\xdf 0123456789";
constexpr AnsiView kPasswd = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ\xe4\xc4\xf6\xd6\xfc\xdc\xdf "
                             "0123456789~`! @#$%^&*()_-+={[}]|\\:;\"'<,>.?/";

std::string_view AlertWord(TAlertType type) {
    switch (type) {
    case TAlertType::atSuccess: return "success";
    case TAlertType::atWarning: return "warning";
    case TAlertType::atError: return "error";
    case TAlertType::atInfo: return "info";
    }
    // Reached only by a value that is none of the enumerators.
    return "info";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Whether the bytes are well-formed UTF-8 (RFC 3629), so that a browser's form value is told from 8-bit text.
bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // C0 and C1 could only begin overlong forms of ASCII characters. The size test also keeps
        // the loop below from reading past the end.
        if (length == 0 || (length == 2 && lead < 0xC2) || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

// The message is translated when the exception is made, so the page language must be set by then.
EODHTTPException EResourceNotFound(std::string_view path) {
    return EODHTTPException(404, Format(TrPage("Resource \"%s\" not found"), path));
}

EODHTTPException EMissingTemplate(std::string_view fileName) {
    return EODHTTPException(500, Format(TrPage("Missing template \"%s\""), fileName));
}

EODHTTPException EIllegalParameterContent(const std::string& text) {
    return EODHTTPException(400, text);
}

EODHTTPException EParameterTooLong(const std::string& text) {
    return EODHTTPException(400, text);
}

EODHTTPException EMissingParameter(std::string_view name) {
    return EODHTTPException(400, Format(TrPage("Required parameter \"%s\" missing"), name));
}

EODHTTPException EInvalidParameterValue(std::string_view name, std::string_view value) {
    // The text names a parameter and its value as the request had them, and stays as it is in every language.
    return EODHTTPException(422, Format("Unknown/invalid %s \"%s\"", name, value));
}

// An empty result does not tell a missing parameter from an empty one; Has does.
std::string RequestParams::Get(std::string_view name) const {
    for (const auto& [key, value] : lines_) {
        if (SameText(key, name))
            return value;
    }
    return {};
}

bool RequestParams::Has(std::string_view name) const {
    return std::ranges::any_of(lines_, [&](const auto& line) { return SameText(line.first, name); });
}

// An empty value removes every line of that name. Otherwise the first match is replaced, which is
// also the one that Get returns.
void RequestParams::Set(std::string_view name, std::string value) {
    if (value.empty()) {
        Remove(name);
        return;
    }
    for (auto& [key, old] : lines_) {
        if (SameText(key, name)) {
            old = std::move(value);
            return;
        }
    }
    lines_.emplace_back(std::string(name), std::move(value));
}

void RequestParams::Remove(std::string_view name) {
    std::erase_if(lines_, [&](const auto& line) { return SameText(line.first, name); });
}

TRequestResponse::TRequestResponse() : xml_(std::make_shared<XmlDocument>()) {
    // Made, not parsed: a parse takes the XML library's global locks several times (for its dictionary), which every
    // request would queue for.
    xml_->CreateRoot("qx5");
}

TRequestResponse TRequestResponse::Copy() const {
    TRequestResponse copy = *this;
    copy.responseContentType.clear();
    copy.responseDisposition.clear();
    return copy;
}

// All alerts share one "alerts" element, made with the first of them.
void TRequestResponse::AddAlert(TAlertType type, std::string_view message) {
    XmlNode alerts = Root().Child("alerts");
    if (!alerts)
        alerts = Root().AppendElement("alerts");
    alerts.AppendTextElement("alert", message).SetAttribute("type", AlertWord(type));
}

ActionResult ActionResult::Text(std::string text) {
    // The size is read before the text is moved into the stream; afterwards it could no longer be
    // relied on.
    const auto size = static_cast<std::int64_t>(text.size());
    return {std::make_unique<MemoryStream>(std::move(text)), size};
}

TActionDescriptor::TActionDescriptor(std::vector<std::string> actionIds, THandlerType handlerType,
                                     TServerActionHandler handler, TParamFilterExceptionHandler exceptionHandler)
    : actionIds_(std::move(actionIds)), handlerType_(handlerType), handler_(std::move(handler)),
      exceptionHandler_(std::move(exceptionHandler)) {
    // HasID compares exactly, so ids are kept in lower case and a query must come in lower case to
    // match. The unsigned char matters: tolower is undefined for negative values.
    for (std::string& id : actionIds_)
        std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

TActionDescriptor& TActionDescriptor::AddParameter(std::string name, TParameterContentType contentType, int maxLength) {
    parameters_.push_back({std::move(name), contentType, maxLength});
    return *this;
}

// The first id that the query starts with decides. "list" takes "list&page=2", but a one-character
// id takes only that one character, or it would catch every query beginning with it.
bool TActionDescriptor::HasID(std::string_view query) const {
    for (const std::string& id : actionIds_) {
        if (query.starts_with(id))
            return !(id.size() == 1 && query.size() > 1);
    }
    return false;
}

// Parameters that are not declared are dropped without an error. With no exception handler, the
// first rejected one throws and the request's list stays as it was; with one, the rejected are
// gathered and handed over together.
void TActionDescriptor::FilterActionParameters(TRequestResponse& rr) const {
    RequestParams result;
    std::vector<TActionParameter> rejected;
    const auto reject = [&](const TActionParameter& parameter, const std::string& text) {
        if (!exceptionHandler_)
            throw EODHTTPException(400, text);
        // A name declared twice is reported once.
        if (std::ranges::find(rejected, parameter.name, &TActionParameter::name) == rejected.end())
            rejected.push_back(parameter);
    };
    for (const TActionParameter& parameter : parameters_) {
        const std::string raw = rr.Params().Get(parameter.name);
        // pd_ALL_NoESCFltr keeps its percent signs as sent. For the others, decoding comes before
        // all checks, so that an escape cannot carry a character past the white-list.
        const std::string value = parameter.contentType == TParameterContentType::pd_ALL_NoESCFltr
                                      ? BytesToUtf8(raw)
                                      : BytesToUtf8(UrlDecode(raw));
        // Empty values are neither rejected nor passed on, so even pd_NOTALLOWED refuses only a
        // parameter that has content.
        if (value.empty())
            continue;
        // Lengths and white-lists count the characters of the program's 8-bit code page.
        const AnsiString ansi = ToAnsi(value);
        // A maxLength of 0 means no limit. A character of two UTF-8 bytes that becomes one 8-bit
        // character counts once.
        if (parameter.maxLength != 0 && ansi.size() > static_cast<std::size_t>(parameter.maxLength)) {
            reject(parameter, Format(TrPage("Parameter %s is too long."), parameter.name));
            continue;
        }
        bool accepted = false;
        switch (parameter.contentType) {
        case TParameterContentType::pd_ALL:
        case TParameterContentType::pd_ALL_NoESCFltr: accepted = true; break;
        case TParameterContentType::pd_NOTALLOWED: accepted = false; break;
        // The way back to UTF-8 must give the same value: a character that the code page lacks
        // would otherwise be judged by whatever replaced it, which the white-list might accept.
        default: accepted = ToUtf8(ansi) == value && CheckParameter(ansi, WhiteListOf(parameter.contentType));
        }
        if (accepted)
            result.Add(parameter.name, value);
        else
            reject(parameter, Format(TrPage("Parameter %s contains illegal characters."), parameter.name));
    }
    // The handler still sees the unfiltered parameters. Changes it makes to them are lost, as the
    // list is replaced right after.
    if (exceptionHandler_ && !rejected.empty())
        exceptionHandler_(rejected, rr);
    rr.Params() = std::move(result);
}

// An empty value passes with any list, and an empty list refuses everything else.
bool CheckParameter(AnsiView value, AnsiView whiteList) {
    return std::ranges::all_of(value, [&](char c) { return whiteList.find(c) != AnsiView::npos; });
}

AnsiView WhiteListOf(TParameterContentType kind) {
    switch (kind) {
    case TParameterContentType::pd_NUM: return "0123456789";
    case TParameterContentType::pd_HEX: return "0123456789aAbBcCdDeEfF";
    case TParameterContentType::pd_ALPHA: return kAlpha;
    case TParameterContentType::pd_ALPHANUM: return kAlphaNum;
    case TParameterContentType::pd_PASSWD: return kPasswd;
    // Kinds without a list get an empty one, so a kind added without a case here rejects every
    // non-empty value.
    default: return {};
    }
}

// Decodes once, so "%2541" gives "%41", and leaves "+" as it is. The result may hold any bytes,
// which is why callers pass it through BytesToUtf8.
std::string UrlDecode(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            result += value[i];
            continue;
        }
        const int high = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
        const int low = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
        if (high >= 0 && low >= 0)
            result += static_cast<char>(high * 16 + low);
        // A malformed escape is dropped with the two characters after it: "a%zzb" gives "ab". Cut
        // off at the end, as in "a%4", it leaves "a".
        i = std::min(i + 2, value.size());
    }
    return result;
}

// Bytes that fail the UTF-8 test are read as 8-bit text. A lone E4 announces three bytes, has none
// following, and so is converted.
std::string BytesToUtf8(std::string_view bytes) {
    if (IsUtf8(bytes))
        return std::string(bytes);
    return ToUtf8(AnsiView(bytes.data(), bytes.size()));
}

} // namespace qx5
