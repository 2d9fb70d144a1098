#include "web/request_loop.h"

#include "common/oplog/sys_watch.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "web/multipart_upload.h"
#include "web/page_language.h"
#include "web/request_guard.h"
#include "web/session_folders.h"
#include "web/static_files.h"

namespace qx5 {
namespace {

/// Refuses to take more than its limit.
class BoundedSink final : public Sink {
public:
    explicit BoundedSink(std::int64_t limit) : limit_(limit) {}
    void Write(BytesView data) override {
        if (static_cast<std::int64_t>(text_.size() + data.size()) > limit_)
            throw EODHTTPException(413, "Payload Too Large");
        text_.append(data);
    }
    std::string& Text() { return text_; }

private:
    const std::int64_t limit_;
    std::string text_;
};

/// Passes a body on within the room reserved for it. A body whose size was not told takes its room step by step, each
/// step reserved before its bytes are stored.
class ReservedSink final : public Sink {
public:
    static constexpr std::int64_t kStep = std::int64_t{16} << 20;

    ReservedSink(Sink& next, UploadSpace::Reservation& room, std::int64_t maxUpload)
        : next_(next), room_(room), maxUpload_(maxUpload), reserved_(room.Bytes()) {}
    void Write(BytesView data) override {
        const auto size = static_cast<std::int64_t>(data.size());
        if (taken_ + size > reserved_) {
            const std::int64_t needed = taken_ + size - reserved_;
            room_.Grow(std::max(needed, std::min(kStep, maxUpload_ - reserved_)));
            reserved_ = room_.Bytes();
        }
        taken_ += size;
        next_.Write(data);
        room_.Wrote(size);
    }

private:
    Sink& next_;
    UploadSpace::Reservation& room_;
    const std::int64_t maxUpload_;
    std::int64_t reserved_;
    std::int64_t taken_ = 0;
};

struct ProtocolError {
    int status;
};

void AnswerBare(HttpServerConnection& connection, int status, std::string_view text) {
    HttpAnswer answer;
    answer.status = status;
    answer.fields = {{"Content-Type", "text/html"}, {"Connection", "close"}};
    answer.body = "<HTML><BODY><B>" + std::to_string(status) + " " + std::string(text) + "</B></BODY></HTML>";
    connection.Answer(answer);
}

std::string OverrideOf(const HttpRequestHead& head) {
    for (const std::string_view name : {"X-HTTP-Method-Override", "X-HTTP-Method", "X-METHOD-OVERRIDE"}) {
        if (std::string value = head.Field(name); !value.empty())
            return value;
    }
    return {};
}

std::string Upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::optional<std::pair<std::string, std::string>> BasicCredentials(std::string_view header) {
    const std::size_t blank = header.find(' ');
    if (header.empty() || blank == std::string_view::npos || !SameText(header.substr(0, blank), "Basic"))
        return std::nullopt;
    const std::optional<Bytes> decoded = FromBase64(header.substr(blank + 1));
    if (!decoded)
        return std::nullopt;
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return std::pair{BytesToUtf8(decoded->substr(0, colon)), BytesToUtf8(decoded->substr(colon + 1))};
}

std::string CookieOf(const WebRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.cookies) {
        if (key == name)
            return value;
    }
    return {};
}

/// How long the rest of a refused body is taken and dropped after the answer, so that the answer reaches a browser,
/// which sends the whole body before it reads: some gigabytes in a local network.
constexpr Milliseconds kRefusedBodyTime = std::chrono::minutes(2);

/// An upload is stored only when it comes from a page of this server: the session's token in the query, and no
/// other site's "Origin". An upload from a page of an earlier login is not stored either, and that page is shown
/// afresh. True when it may be stored.
bool TakeUploadFromPage(WebRequest& request, const RequestLoopContext& context) {
    const std::string origin = request.Header("Origin");
    const bool sameSite = OriginAllowed(origin, (context.useHttps ? "https://" : "http://") + request.Host());
    if (sameSite &&
        TokenMatches(QueryValue(request.query, kTokenParameter), context.sessions.GetSessionParameter(kTokenParameter)))
        return true;
    SysWatch().Warning(sameSite
                           ? Format(Tr("Refused an upload to \"%s\" without its page's token."), request.uri)
                           : Format(Tr("Refused a request to \"%s\" from another site (%s)."), request.uri, origin));
    if (!sameSite)
        throw EODHTTPException(403, TrPage("The request did not come from a page of this server."));
    request.stalePage = true;
    return false;
}

/// Takes the body of the request into it, or sets its error. False when the connection is to end without an answer.
bool ReadRequestBody(HttpServerConnection& connection, const HttpRequestHead& head, WebRequest& request,
                     RequestLoopContext& context) {
    const std::string contentType = request.Header("Content-Type");
    if (AnsiLowerCase(contentType).find("multipart/form-data") != std::string::npos) {
        if (context.sessions.isGuestSession()) {
            // A session that ended (a logout, a restart, a time-out) leads to the login form, as every other
            // request does that needs a login; the body is dropped after the answer.
            SysWatch().Status(
                Format(Tr("Upload from unknown user denied. Dest.: %s / Host: %s"), request.remoteIp, request.Host()));
            request.bodyError = EODHTTPException(403, "");
            return true;
        }
        const auto operation = SysWatch().BeginOperation("HTTPUPLOAD");
        try {
            if (!TakeUploadFromPage(request, context))
                return true;
            const std::optional<std::string> boundary = MultipartUpload::BoundaryOf(contentType);
            if (!boundary)
                throw EODHTTPException(400, TrPage("Error during file upload"));
            // The room is the user's, whichever session the upload comes in, and it is taken before a byte is stored.
            const std::string user = context.sessions.GetSessionUser();
            UploadSpace::Reservation room =
                context.uploads.Reserve(user, context.sessions.SessionsOf(user), head.contentLength.value_or(0));
            MultipartUpload upload(
                *boundary, MakeSessionUploadFolder(context.tempRoot, request.sessionId),
                [&room](std::int64_t bytes, const std::function<void()>& rename) { room.Publish(bytes, rename); });
            ReservedSink counted(upload, room, context.uploads.GetLimits().maxUpload);
            try {
                connection.ReadBody(counted);
            } catch (const EHttpServerError& error) {
                if (error.GetKind() == EHttpServerError::Kind::Cancelled)
                    throw; // the server stops
                // The body broke off, was malformed or stopped coming: what came of it is dropped with the upload.
                SysWatch().Error(Tr("ReadAhead error"));
                throw EODHTTPException(500, TrPage("ReadAhead error"));
            }
            upload.Finish();
            for (const std::string& line : upload.Lines())
                request.formParams += line + "\r\n";
        } catch (const EODHTTPException& error) {
            SysWatch().Error(Format(Tr("PreparePostStream error: %s"), error.what()));
            request.bodyError = error;
        }
        return true;
    }
    if (head.contentLength && *head.contentLength > kMaxFormBody)
        throw ProtocolError{413};
    if (head.hasBody) {
        BoundedSink body(kMaxFormBody);
        try {
            connection.ReadBody(body);
        } catch (const EODHTTPException&) {
            throw ProtocolError{413};
        } catch (const EHttpServerError& error) {
            if (error.GetKind() == EHttpServerError::Kind::BadRequest)
                throw ProtocolError{400};
            if (error.GetKind() == EHttpServerError::Kind::Limit)
                throw ProtocolError{413};
            throw;
        }
        request.formParams = std::move(body.Text());
    } else if ((request.method == "POST" || request.method == "PUT") && !head.contentLength &&
               connection.BytesWaiting(std::chrono::milliseconds(50))) {
        throw ProtocolError{411};
    }
    return true;
}

void WriteAnswer(HttpServerConnection& connection, const WebRequest& request, WebResponse& response, bool newSession) {
    HttpAnswer answer;
    answer.status = response.status;
    answer.fields = response.fields;
    answer.fields.emplace_back("Connection", "close");
    answer.fields.emplace_back("Date", HttpDate(SystemNow()));
    if (!response.contentType.empty() && response.status != 304)
        answer.fields.emplace_back("Content-Type", response.contentType);
    if (!response.location.empty())
        answer.fields.emplace_back("Location", response.location);
    if (!response.authRealm.empty())
        answer.fields.emplace_back("WWW-Authenticate", "Basic realm=\"" + response.authRealm + "\"");
    // No page is shown inside another site's frame (RFC 7034; CSP Level 2, 7.7.3).
    answer.fields.emplace_back("X-Frame-Options", "SAMEORIGIN");
    answer.fields.emplace_back("Content-Security-Policy", "frame-ancestors 'self'");
    // The cookie stays away from scripts and from requests that other sites start (RFC 6265bis, 4.1.2).
    constexpr std::string_view kCookieAttributes = "; Path=/; HttpOnly; SameSite=Lax";
    if (response.closeSession)
        answer.fields.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + request.sessionId +
                                                     std::string(kCookieAttributes) +
                                                     "; Expires=" + HttpDate(SystemNow() - std::chrono::days(7)));
    else if (!response.renewedSessionId.empty())
        answer.fields.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + response.renewedSessionId +
                                                     std::string(kCookieAttributes));
    else if (newSession)
        answer.fields.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + request.sessionId +
                                                     std::string(kCookieAttributes));
    if (response.stream && request.method != "HEAD" && response.status != 304) {
        connection.Answer(answer, *response.stream.stream, response.stream.size);
        return;
    }
    if (request.method != "HEAD" && response.status != 304)
        answer.body = std::move(response.body);
    connection.Answer(std::move(answer));
}

} // namespace

std::string RequestDocument(std::string_view uri) {
    if (uri == "*")
        return "*";
    if (const std::size_t scheme = uri.find("://"); scheme != std::string_view::npos && uri.find('/') > scheme) {
        const std::size_t path = uri.find('/', scheme + 3);
        uri = path == std::string_view::npos ? std::string_view("/") : uri.substr(path);
    }
    return BytesToUtf8(UrlDecode(uri));
}

void ServeWebConnection(HttpServerConnection& connection, RequestLoopContext& context, const LoginRoom* loginRoom) {
    try {
        connection.Handshake();
        std::optional<HttpRequestHead> head;
        try {
            head = connection.ReadHead();
        } catch (const EHttpServerError& error) {
            if (error.GetKind() == EHttpServerError::Kind::BadRequest && error.Code() == kRequestLineWithoutBlank)
                return; // no command to answer: the connection ends without a word
            if (error.GetKind() == EHttpServerError::Kind::BadRequest)
                AnswerBare(connection, 400, "Bad Request");
            else if (error.GetKind() == EHttpServerError::Kind::Limit)
                AnswerBare(connection, 413, "Payload Too Large");
            return;
        }
        if (!head)
            return;
        WebRequest request;
        request.method = Upper(head->method);
        if (request.method == "POST") {
            if (const std::string override = OverrideOf(*head); !override.empty())
                request.method = Upper(override);
        }
        request.version = head->version == 10 ? "HTTP/1.0" : "HTTP/1.1";
        request.headers = head->fields;
        request.remoteIp = connection.RemoteAddress();
        // A login that waits gives its place up when its caller has gone.
        std::optional<LoginRoom> room;
        if (loginRoom)
            room.emplace(
                loginRoom->admission, loginRoom->limits, loginRoom->closing,
                [&connection] { return connection.PeerGone(); }, loginRoom->refused);
        request.loginRoom = room ? &*room : nullptr;
        const std::size_t question = head->target.find('?');
        request.uri = head->target.substr(0, question);
        request.query = question == std::string::npos ? std::string() : head->target.substr(question + 1);
        request.document = RequestDocument(request.uri);
        if (head->version >= 11 && request.Host().empty())
            return AnswerBare(connection, 400, "Bad Request");
        if (const std::string expect = request.Header("Expect"); !expect.empty() && !SameText(expect, "100-continue"))
            return AnswerBare(connection, 417, "Expectation Failed");
        request.cookies = ParseCookies(request.headers);
        if (const std::string authorization = request.Header("Authorization"); !authorization.empty()) {
            request.basicAuth = BasicCredentials(authorization);
            if (!request.basicAuth)
                return; // a scheme we do not know ends the connection
        }
        const HttpSessionList::Found session =
            context.httpSessions.FindOrCreate(CookieOf(request, kSessionCookie), request.remoteIp);
        request.sessionId = session.id;
        const SessionBinding binding(context.sessions, session.id);
        // What the body's reading refuses is said in the session's language too.
        const PageLanguage page(context.sessions.GetSessionParameter("lang"));
        try {
            if (!ReadRequestBody(connection, *head, request, context))
                return;
        } catch (const ProtocolError& error) {
            AnswerBare(connection, error.status,
                       error.status == 413   ? "Payload Too Large"
                       : error.status == 411 ? "Length Required"
                                             : "Bad Request");
            return connection.DiscardBody(kRefusedBodyTime);
        }
        WebResponse response;
        if (request.method == "GET" || request.method == "HEAD" || request.method == "POST") {
            try {
                context.dispatcher.OnCommandGet(request, response);
            } catch (const std::exception& error) {
                response = {};
                response.status = 500;
                response.contentType = "text/html";
                response.body = HtmlEscape(error.what());
            }
        }
        if (response.closeSession)
            context.httpSessions.Close(request.sessionId);
        WriteAnswer(connection, request, response, session.created);
        // What a refusal left of the body is taken now, so that the answer is not lost with the connection.
        connection.DiscardBody(kRefusedBodyTime);
    } catch (const EHttpServerError&) {
        // A client that went away, or a connection that broke: nothing to answer.
    }
}

} // namespace qx5
