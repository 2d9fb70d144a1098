#pragma once

#include "foundation/login_throttle.h"
#include "platform/ansi_string.h"
#include "platform/error.h"
#include "platform/xml/xml.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx5 {

/// How an action's result is answered.
enum class THandlerType {
    htDIRECTSERVE,   ///< no action: a static file
    htTEMPLATE,      ///< the result is an XSL template; the page is the transformation of the request's XML
    htXML,           ///< the answer is the request's XML itself
    htREDIRECT,      ///< the answer redirects to `RequestedDocument`
    htINTERN,        ///< reachable from template tags only
    htCONTENTSTREAM, ///< the result is the body
    htAPI,           ///< declared; nothing dispatches it
};

enum class TAlertType { atSuccess, atWarning, atError, atInfo };

/// What a parameter may hold. The white-lists are Windows-1252 text, compared byte by byte.
enum class TParameterContentType : std::uint8_t {
    pd_ALL,
    pd_NUM,
    pd_HEX,
    pd_ALPHA,
    pd_ALPHANUM,
    pd_NOTALLOWED,    ///< refused whatever it holds
    pd_ALL_NoESCFltr, ///< taken as it came, without URL decoding
    pd_PASSWD,
};

/// An error that the dispatcher answers with its status and text.
class EODHTTPException : public Exception {
public:
    EODHTTPException(int responseNo, const std::string& text) : Exception(text), responseNo_(responseNo) {}
    int ResponseNo() const { return responseNo_; }

private:
    int responseNo_;
};

/// A request from a page that an earlier login of the browser made: its token is not the session's. Nothing is done;
/// the browser is shown that page afresh, with a word why.
class EStalePage : public EODHTTPException {
public:
    EStalePage() : EODHTTPException(409, "The page is out of date.") {}
};

/// Answered as a bare text, not as the error page.
class ESimpleResponseException : public EODHTTPException {
public:
    using EODHTTPException::EODHTTPException;
};

EODHTTPException EMissingTemplate(std::string_view fileName);
/// 404 for a path that no action and no file answers; it names the path as the browser asked for it.
EODHTTPException EResourceNotFound(std::string_view path);
EODHTTPException EIllegalParameterContent(const std::string& text);
EODHTTPException EParameterTooLong(const std::string& text);
EODHTTPException EMissingParameter(std::string_view name);
EODHTTPException EInvalidParameterValue(std::string_view name, std::string_view value);

/// A request's parameters: name=value pairs whose names compare without regard to case. Values are UTF-8 once an
/// action has filtered them; before, they are as the request carried them.
class RequestParams {
public:
    /// The first value of that name; empty when there is none.
    std::string Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    void Add(std::string name, std::string value) { lines_.emplace_back(std::move(name), std::move(value)); }
    /// Replaces the first of that name, or adds it; an empty value removes every one of that name.
    void Set(std::string_view name, std::string value);
    void Remove(std::string_view name);
    const std::vector<std::pair<std::string, std::string>>& Lines() const { return lines_; }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

/// One request as a module sees it: its parameters, its path, the XML document into which modules write their data,
/// and how the answer is to be made. Copies made for template tags share the document.
class TRequestResponse {
public:
    TRequestResponse();
    /// A copy with the same document and its own parameters; the response's content type starts empty.
    TRequestResponse Copy() const;

    RequestParams& Params() { return params_; }
    const RequestParams& Params() const { return params_; }
    /// The parameter after filtering, empty when the action did not declare it or it was empty.
    std::string Param(std::string_view name) const { return params_.Get(name); }
    /// The parameters as the request brought them, before any action filtered them.
    const RequestParams& ReceivedParams() const { return received_; }
    void SetReceivedParams(RequestParams params) {
        received_ = params;
        params_ = std::move(params);
    }

    XmlDocument& XMLData() { return *xml_; }
    XmlNode Root() const { return xml_->Root(); }
    /// An "alert" under the root's "alerts".
    void AddAlert(TAlertType type, std::string_view message);

    bool roleOver = false;
    int errNo = 0;
    int responseStatus = 0;               ///< other than 0: the status of a page that says a refusal on its form
    std::string host;                     ///< "http://" or "https://" and the host header
    std::string remoteAddress;            ///< the client's, whose failed logins make its next ones wait
    const LoginRoom* loginRoom = nullptr; ///< where a login waits for its turn (`WebRequest::loginRoom`)
    std::string basicAuthUser;            ///< the user whom basic credentials let in, while the session stays a guest
    std::string requestCommand;
    std::string requestedDocument;
    std::string requestContentType;
    std::string requestParamsUnparsed;
    std::string clientAcceptEncoding;
    std::string responseContentType;
    std::string responseDisposition; ///< set by a content-stream handler: how the browser is to take its answer
    THandlerType handlerType = THandlerType::htDIRECTSERVE;

private:
    RequestParams params_;
    RequestParams received_;
    std::shared_ptr<XmlDocument> xml_;
};

/// The result of an action: template text or a body, with its size when known; null for none.
struct ActionResult {
    std::unique_ptr<Source> stream;
    std::optional<std::int64_t> size;

    explicit operator bool() const { return stream != nullptr; }
    /// A result of text.
    static ActionResult Text(std::string text);
};

struct TActionParameter {
    std::string name;
    TParameterContentType contentType = TParameterContentType::pd_ALL;
    int maxLength = 0; ///< in Windows-1252 characters; 0 for no limit
};

using TServerActionHandler = std::function<ActionResult(TRequestResponse&)>;
using TParamFilterExceptionHandler =
    std::function<void(const std::vector<TActionParameter>& rejected, TRequestResponse&)>;

/// An operation of a module: the identifiers under which it answers, its handler, how its result is answered and the
/// parameters it takes.
class TActionDescriptor {
public:
    TActionDescriptor(std::vector<std::string> actionIds, THandlerType handlerType, TServerActionHandler handler,
                      TParamFilterExceptionHandler exceptionHandler = {});

    TActionDescriptor& AddParameter(std::string name, TParameterContentType contentType, int maxLength);
    /// The first identifier that begins the query decides; a one-character identifier answers only itself.
    bool HasID(std::string_view query) const;
    /// Keeps only the declared parameters, each decoded and tested; throws the parameter errors.
    void FilterActionParameters(TRequestResponse& rr) const;

    THandlerType HandlerType() const { return handlerType_; }
    ActionResult Call(TRequestResponse& rr) const { return handler_(rr); }
    bool UseModuleDefaultLayout() const { return defaultLayout_; }
    void SetUseModuleDefaultLayout(bool use) { defaultLayout_ = use; }

private:
    std::vector<std::string> actionIds_;
    std::vector<TActionParameter> parameters_;
    THandlerType handlerType_;
    TServerActionHandler handler_;
    TParamFilterExceptionHandler exceptionHandler_;
    bool defaultLayout_ = true;
};

/// Whether every character of the value occurs in the white-list; true for an empty value.
bool CheckParameter(AnsiView value, AnsiView whiteList);
/// The white-list of a kind; empty for the kinds that have none.
AnsiView WhiteListOf(TParameterContentType kind);

/// "%XX" gives the byte; a "%" without two hexadecimal digits vanishes with what follows it, up to two characters.
/// Every other character, "+" included, stays.
std::string UrlDecode(std::string_view value);
/// Bytes of a URL or form, read as UTF-8 where they are, else as Windows-1252.
std::string BytesToUtf8(std::string_view bytes);

} // namespace qx5
