/*
 * Turns Beast's asynchronous reads and writes into blocking calls with deadlines, for one accepted
 * connection, plain or over TLS, and opens the listening socket that hands out such connections. A
 * connection goes through the handshake, then a head, its body and an answer, and again from the
 * head; the parser and the buffer carry the state from one call to the next. `OnStream` picks the
 * stream's type, `Run` drives the private `io_context` until the operation ends, and failures of
 * the connection leave as `EHttpServerError` with a kind. `Cancel` and `SendAway` may come from
 * other threads, so the flag, the descriptor's number and the progress of the first head are
 * atomic or under a mutex.
 */
#include "platform/net/http_server.h"

// Asio's fences are beyond what the thread sanitizer models; each connection runs its context on one thread only.
#if defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "platform/format.h"
#include "platform/net/http_server_tls.h"
#include "platform/pki/openssl_support.h"
#include "platform/text_match.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <variant>

namespace qx5 {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Kind = EHttpServerError::Kind;
using Plain = beast::tcp_stream;
using Secure = beast::ssl_stream<beast::tcp_stream>;

// The size of the stack buffer through which bodies pass in both directions, so that memory use
// does not grow with the body.
constexpr std::size_t kBodyChunk = 64 * 1024;

} // namespace

std::string HttpRequestHead::Field(std::string_view name) const {
    for (const auto& [key, value] : fields) {
        if (SameText(key, name))
            return value;
    }
    return {};
}

std::string HttpRequestHead::FieldText() const {
    std::string text;
    for (const auto& [key, value] : fields)
        text += key + ": " + value + "\r\n";
    return text;
}

struct HttpServerConnection::Impl {
    // Until `Release`, `socket` still owns the descriptor and closes it when `assign` fails. After
    // it `raw`, and then the stream, closes it, also when making the TLS context throws.
    Impl(FileDescriptor socket, const std::shared_ptr<const TlsServerConfig>& tls, HttpServerLimits limits)
        : config(tls), limits(limits), firstHeadBy(std::chrono::steady_clock::now() + limits.headDeadline) {
        asio::ip::tcp::socket raw(io);
        boost::system::error_code error;
        // Asio must be told the address family of a descriptor that it adopts, so the socket
        // itself is asked. When that fails, IPv4 is assumed.
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        const bool v6 =
            getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.ss_family == AF_INET6;
        raw.assign(v6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), socket.Get(), error);
        if (error)
            throw EHttpServerError(error.message(), Kind::Network, error.value());
        nativeFd = socket.Release(); // the stream owns it from here on
        if (config) {
            context.emplace(tls_server::MakeContext(*config));
            auto& stream = connection.emplace<Secure>(Plain(std::move(raw)), *context);
            tls_server::ObserveHello(stream.native_handle(), hello);
        } else {
            connection.emplace<Plain>(std::move(raw));
        }
    }

    // The TCP layer carries the timer and the socket for both kinds of stream. The constructor
    // fills `connection` and `Close` leaves the variant as it is, so this still works after
    // closing.
    Plain& Lowest() {
        return std::holds_alternative<Secure>(connection) ? beast::get_lowest_layer(std::get<Secure>(connection))
                                                          : std::get<Plain>(connection);
    }

    /// Runs one asynchronous operation to its end, so that the stream's time-out applies to a blocking call.
    template <typename Start>
    std::size_t Run(Start&& start, Milliseconds deadline) {
        if (cancelled)
            throw EHttpServerError("The connection was cancelled", Kind::Cancelled);
        // The deadline covers the whole operation, however many reads or writes it makes inside.
        // When it passes, Beast closes the socket, so a connection that timed out cannot be used
        // again.
        Lowest().expires_after(deadline);
        boost::system::error_code result = asio::error::would_block;
        std::size_t transferred = 0;
        // The handler writes to locals by reference. That holds because `io.run()` below returns
        // only when no work is left, which is after the handler has run.
        start([&](boost::system::error_code error, std::size_t count) {
            result = error;
            transferred = count;
        });
        // A context that has run out of work stays stopped. Without the restart, the second
        // operation on a connection would return from `run` at once, with `result` still at
        // `would_block`.
        io.restart();
        io.run();
        // Asked before the result is looked at: the shutdown in `Cancel` shows up as an end of
        // stream or a network error, which would otherwise hide the reason.
        if (cancelled)
            throw EHttpServerError("The connection was cancelled", Kind::Cancelled);
        if (result == beast::error::timeout)
            throw EHttpServerError("Closing connection due to inactivity.", Kind::TimedOut);
        // `need_buffer` is no failure. A `buffer_body` reports it when the chunk is full on
        // reading, or used up on writing, and the caller's loop then supplies the next one.
        if (result && result != http::error::need_buffer)
            Throw(result);
        return transferred;
    }

    // Sorts an error by its category. The parser's errors share one category, in which the three
    // about size become `Limit` and the rest `BadRequest`; `end_of_stream` is thus a `BadRequest`
    // too, which `ReadHead` picks out by its code. What belongs to neither TLS nor the parser is
    // `Network`.
    [[noreturn]] static void Throw(const boost::system::error_code& error) {
        if (error.category() == asio::error::get_ssl_category() || error == asio::ssl::error::stream_truncated)
            throw EHttpServerError(error.message(), Kind::Tls, static_cast<int>(ERR_GET_REASON(error.value())));
        if (error.category() == make_error_code(http::error::end_of_stream).category()) {
            const bool limit = error == http::error::header_limit || error == http::error::body_limit ||
                               error == http::error::buffer_overflow;
            throw EHttpServerError(error.message(), limit ? Kind::Limit : Kind::BadRequest, error.value());
        }
        throw EHttpServerError(error.message(), Kind::Network, error.value());
    }

    template <typename Operation>
    std::size_t OnStream(Operation&& operation, Milliseconds deadline) {
        // The generic lambda is compiled once for each stream type, so `operation` must accept
        // both. `done` is the handler that `Run` made, to be passed on to the asynchronous call.
        return std::visit(
            [&](auto& stream) -> std::size_t {
                if constexpr (std::is_same_v<std::decay_t<decltype(stream)>, std::monostate>)
                    throw EHttpServerError("The connection is closed", Kind::Network);
                else
                    return Run([&](auto done) { operation(stream, done); }, deadline);
            },
            connection);
    }

    void Handshake() {
        if (auto* stream = std::get_if<Secure>(&connection)) {
            Run([&](auto done) { stream->async_handshake(asio::ssl::stream_base::server, done_adapter(done)); },
                HeadDeadline());
            SSL* ssl = stream->native_handle();
            session.versionNumber = SSL_version(ssl);
            session.version = tls_server::VersionName(session.versionNumber);
            if (const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl))
                session.cipher = SSL_CIPHER_get_name(cipher);
            if (X509* peer = SSL_get0_peer_certificate(ssl)) {
                // The client's own certificate goes first. On the server side OpenSSL's peer chain
                // leaves it out, and the comparison below keeps it from standing twice should the
                // chain hold it.
                session.clientChain.push_back(Certificate::Share(peer));
                if (STACK_OF(X509)* more = SSL_get_peer_cert_chain(ssl)) {
                    for (Certificate& issuer : openssl::ToList(more)) {
                        if (!(issuer == session.clientChain.front()))
                            session.clientChain.push_back(std::move(issuer));
                    }
                }
            }
        }
    }

    /// The handshake and the first head together must come within the head's deadline of the connection; each
    /// later head has it from its start.
    Milliseconds HeadDeadline() const {
        // With a deadline of 60 s and a handshake that took 12 s, the first head has 48 s left. A
        // budget already spent gives 1 ms rather than zero or less, so the next wait still runs
        // and ends as a time-out.
        if (firstHeadRead)
            return limits.headDeadline;
        const auto left = std::chrono::duration_cast<Milliseconds>(firstHeadBy - std::chrono::steady_clock::now());
        return std::max(left, Milliseconds(1));
    }

    /// The handshake's handler takes no count.
    template <typename Done>
    static auto done_adapter(Done done) {
        return [done](boost::system::error_code error) mutable { done(error, 0); };
    }

    std::optional<HttpRequestHead> ReadHead() {
        // Each request needs a fresh parser, while `buffer` is kept: it may already hold the start
        // of this head, read along with the end of the previous request. The previous body must
        // therefore be read to its end first, or its rest would be parsed as a head.
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(limits.maxHeadBytes));
        parser->body_limit(static_cast<std::uint64_t>(limits.maxBodyBytes));
        try {
            // The slower path in place is needed only while the connection can be sent away for
            // its place, which is during the first head of a plain connection with a ticket.
            if (!firstHeadRead && admission.Held() && std::holds_alternative<Plain>(connection))
                ReadHeadInPlace();
            else
                OnStream([&](auto& stream, auto done) { http::async_read_header(stream, buffer, *parser, done); },
                         HeadDeadline());
        } catch (const EHttpServerError& error) {
            // The client closed before the first byte of a head, which is the normal end of a
            // connection. A close in the middle of a head has another code and is thrown on.
            if (error.GetKind() == Kind::BadRequest && error.Code() == static_cast<int>(http::error::end_of_stream))
                return std::nullopt;
            if (error.GetKind() == Kind::BadRequest && StartLineWithoutBlank())
                throw EHttpServerError("Error in parsing command.", Kind::BadRequest, kRequestLineWithoutBlank);
            throw;
        }
        // From here on `HeadDeadline` gives each head the full time, and the place is free for
        // another caller. Both wait until the head has come whole, so a client that trickles keeps
        // its place and its first deadline.
        firstHeadRead = true;
        admission.Release();
        const auto& message = parser->get();
        HttpRequestHead head;
        head.method = std::string(message.method_string());
        head.target = std::string(message.target());
        head.version = static_cast<int>(message.version());
        for (const auto& field : message)
            head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
        if (const auto length = parser->content_length())
            head.contentLength = static_cast<std::int64_t>(*length);
        // The parser is already done when no body follows. "Content-Length: 0" gives a
        // `contentLength` of 0 and no body, a chunked request gives no length but a body.
        head.hasBody = !parser->is_done();
        // Kept for later: `ReadBody` must ask for the body before it waits for it, and
        // `DiscardBody` must not wait for one that was never asked for.
        expectContinue = SameText(head.Field("Expect"), "100-continue");
        return head;
    }

    /// The first head of a plain connection that holds a place, read as `async_read_header` would, each read and its
    /// parse under `arrivalMutex`: `SendAway` finds its bytes either taken or still waiting in the socket.
    void ReadHeadInPlace() {
        // Fixed once before the loop, so that a client sending one byte at a time does not gain
        // time with each byte.
        const auto until = std::chrono::steady_clock::now() + HeadDeadline();
        constexpr std::size_t kRead = 16 * 1024;
        while (true) {
            // Rounded up, since `poll` counts whole milliseconds: 0.4 ms left waits 1 ms, where
            // rounding down would give zero and end the wait early.
            const auto left = std::chrono::ceil<Milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= Milliseconds::zero())
                throw EHttpServerError("Closing connection due to inactivity.", Kind::TimedOut);
            pollfd waiting{.fd = nativeFd, .events = POLLIN, .revents = 0};
            // The wait is outside the lock, so `SendAway` is never held up by a silent client. A
            // time-out or an interrupting signal goes on to `recv`, which finds nothing and
            // returns to the top, where the deadline is checked.
            if (::poll(&waiting, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                const int error = errno;
                throw EHttpServerError(SysErrorMessage(error), Kind::Network, error);
            }
            boost::system::error_code parsed;
            ssize_t got = 0;
            {
                const std::lock_guard lock(arrivalMutex);
                // `SendAway` sets the flag under this same mutex. Once it has decided, no further
                // byte of the head is taken, and its result stays true.
                if (cancelled)
                    throw EHttpServerError("The connection was cancelled", Kind::Cancelled);
                if (buffer.size() >= buffer.max_size())
                    Throw(http::error::buffer_overflow);
                const auto space = buffer.prepare(std::min(kRead, buffer.max_size() - buffer.size()));
                got = ::recv(nativeFd, space.data(), space.size(), MSG_DONTWAIT);
                const int error = got < 0 ? errno : 0;
                if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
                    continue;
                if (error != 0)
                    throw EHttpServerError(SysErrorMessage(error), Kind::Network, error);
                // The client closed its end. If the parser has seen nothing, this is the quiet end
                // that `ReadHead` turns into no head; after part of one, such as "GET /", it is a
                // `partial_message`, thus a `BadRequest`.
                if (got == 0) {
                    if (!parser->got_some())
                        Throw(http::error::end_of_stream);
                    parser->put_eof(parsed);
                    Throw(parsed ? parsed : make_error_code(http::error::partial_message));
                }
                buffer.commit(static_cast<std::size_t>(got));
                // `put` tells how many bytes it used. The rest stays in the buffer: an unfinished
                // head for the next round, or the beginning of the body for `ReadBody`.
                buffer.consume(parser->put(buffer.data(), parsed));
                // A head that the parser refuses counts as arrived too, so `SendAway` leaves that
                // connection alone and the caller can still answer the error.
                headArrived = parsed != http::error::need_more;
                // The end of a head has four bytes, so at most three can have been read without
                // completing it. If the buffer ends in CR LF CR and only LF waits in the socket,
                // `HeadWaiting` finds the end by joining the two.
                const std::size_t kept = std::min<std::size_t>(buffer.size(), kHeadEnd.size() - 1);
                lastBytes.assign(static_cast<const char*>(buffer.data().data()) + buffer.size() - kept, kept);
            }
            if (parsed && parsed != http::error::need_more)
                Throw(parsed);
            if (parser->is_header_done())
                return;
        }
    }

    bool SendAway() {
        if (config) {
            // Over TLS nothing of the head can be seen before the handshake.
            Cancel();
            return true;
        }
        {
            // The check and the flag must be one step under the lock. Otherwise the reader could
            // take the whole head in between, and a request that has arrived would be cut off.
            const std::lock_guard lock(arrivalMutex);
            if (headArrived || HeadWaiting())
                return false;
            cancelled = true;
        }
        // Called for the shutdown, which wakes the reader from its `poll`. Locks are taken in the
        // order `arrivalMutex`, then `fdMutex`; nothing here takes them the other way round.
        Cancel();
        return true;
    }

    /// Whether the rest of the first head waits in the socket, unread. Under `arrivalMutex`; it does not wait.
    bool HeadWaiting() {
        // Held over the `recv`, so that `Close` cannot give the number back to the system while it
        // is in use here.
        const std::lock_guard lock(fdMutex);
        if (nativeFd < 0)
            return false;
        std::string waiting(limits.maxHeadBytes, '\0');
        // Peeking leaves the bytes in the socket for `ReadHeadInPlace`. An end that lies beyond
        // `maxHeadBytes` of waiting data is not seen.
        const ssize_t got = ::recv(nativeFd, waiting.data(), waiting.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got <= 0)
            return false;
        waiting.resize(static_cast<std::size_t>(got));
        return (lastBytes + waiting).find(kHeadEnd) != std::string::npos;
    }

    static constexpr std::string_view kHeadEnd = "\r\n\r\n";

    /// The parser leaves a request line that it refused in the buffer.
    bool StartLineWithoutBlank() const {
        const std::string_view received(static_cast<const char*>(buffer.data().data()), buffer.size());
        // "HELLO" and a line end holds no blank and gives true, "GET /x" gives false. Without a
        // line end, all that was received counts as the line.
        const std::string_view line = received.substr(0, received.find('\n'));
        return line.find(' ') == std::string_view::npos;
    }

    std::int64_t ReadBody(Sink& body) {
        if (!parser)
            throw EHttpServerError("No request head was read", Kind::BadRequest);
        // The interim answer goes out once, and not when there is no body to wait for. Clearing
        // the flag tells `DiscardBody` that the client may now be sending.
        if (expectContinue && !parser->is_done()) {
            http::response<http::empty_body> proceed{http::status::continue_, 11};
            OnStream([&](auto& stream, auto done) { http::async_write(stream, proceed, done); }, limits.idle);
            expectContinue = false;
        }
        std::int64_t total = 0;
        std::array<char, kBodyChunk> chunk{};
        while (!parser->is_done()) {
            auto& part = parser->get().body();
            // Set again in each round, because the parser moves `data` on and lowers `size` as it
            // fills the chunk.
            part.data = chunk.data();
            part.size = chunk.size();
            OnStream([&](auto& stream, auto done) { http::async_read(stream, buffer, *parser, done); }, limits.idle);
            // `size` now holds the room left over: 65000 left of 65536 means that 536 bytes came.
            // A round may bring no data, for instance when only the closing chunk arrived, and
            // then nothing is written.
            const std::size_t got = chunk.size() - part.size;
            if (got > 0) {
                body.Write({chunk.data(), got});
                total += static_cast<std::int64_t>(got);
            }
        }
        return total;
    }

    void DiscardBody(Milliseconds within) {
        // A client that waits for "100 Continue" has sent nothing, and sends nothing once it has its answer.
        if (!parser || parser->is_done() || expectContinue)
            return;
        // One limit for the whole rest of the body, beside the limit for each read below.
        const auto until = std::chrono::steady_clock::now() + within;
        // The answer is complete: a client that reads it at once sees the end, and closes its end in turn, while
        // one that sends first goes on until its body is through. TLS has no end for one direction only.
        if (std::holds_alternative<Plain>(connection)) {
            boost::system::error_code ignored;
            // Ends only the sending side, so reading goes on, but nothing more can be answered on
            // this connection. The answer must therefore be written before.
            Lowest().socket().shutdown(asio::socket_base::shutdown_send, ignored);
        }
        // A client that sends nothing for a while will send no more.
        constexpr Milliseconds kPause = std::chrono::seconds(10);
        std::array<char, kBodyChunk> chunk{};
        try {
            while (!parser->is_done()) {
                const auto left = std::chrono::duration_cast<Milliseconds>(until - std::chrono::steady_clock::now());
                if (left <= Milliseconds::zero())
                    return;
                auto& part = parser->get().body();
                part.data = chunk.data();
                part.size = chunk.size();
                OnStream([&](auto& stream, auto done) { http::async_read(stream, buffer, *parser, done); },
                         std::min({limits.idle, kPause, left}));
            }
        } catch (const EHttpServerError&) {
            // A client that stops sending, or has gone, ends what there is to take.
        }
    }

    /// Each field once, but for "Set-Cookie", which stands once for each cookie (RFC 6265, 3).
    template <class Response>
    static void SetFields(Response& response, const HttpFields& fields) {
        // `set` replaces an earlier value, so of a repeated name other than "Set-Cookie" the last
        // one is sent.
        for (const auto& [name, value] : fields) {
            if (boost::beast::iequals(name, "Set-Cookie"))
                response.insert(name, value);
            else
                response.set(name, value);
        }
    }

    void Answer(HttpAnswer answer) {
        http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
        SetFields(response, answer.fields);
        response.body() = std::move(answer.body);
        // Measures the body to set Content-Length, so the body must be in place by now. Coming
        // after `SetFields`, it also replaces a length given among the fields.
        response.prepare_payload();
        OnStream([&](auto& stream, auto done) { http::async_write(stream, response, done); }, limits.idle);
    }

    void Answer(const HttpAnswer& answer, Source& source, std::optional<std::int64_t> size) {
        http::response<http::buffer_body> response{static_cast<http::status>(answer.status), 11};
        SetFields(response, answer.fields);
        if (size)
            response.content_length(static_cast<std::uint64_t>(*size));
        else
            response.chunked(true);
        // No data, but more to come: the head can be written by itself before the source is read
        // for the first time.
        response.body().data = nullptr;
        response.body().more = true;
        http::response_serializer<http::buffer_body> serializer{response};
        OnStream([&](auto& stream, auto done) { http::async_write_header(stream, serializer, done); }, limits.idle);
        std::array<char, kBodyChunk> chunk{};
        // Without a size, the largest number stands for no limit, and the end of the source ends
        // the loop.
        std::int64_t left = size.value_or(std::numeric_limits<std::int64_t>::max());
        while (left > 0) {
            // An answer of 100000 bytes is read as at most 65536 and then the rest, never beyond
            // the announced size even if the source has more.
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size()));
            const std::size_t got = source.ReadSome({chunk.data(), wanted});
            if (got == 0) {
                // The head has already promised `size` bytes, so a short body cannot be completed
                // or turned into an error answer. A chunked body just ends here.
                if (size)
                    throw EHttpServerError("The answer's body ended before its announced size", Kind::Network);
                break;
            }
            left -= static_cast<std::int64_t>(got);
            response.body().data = chunk.data();
            response.body().size = got;
            response.body().more = true;
            OnStream([&](auto& stream, auto done) { http::async_write(stream, serializer, done); }, limits.idle);
        }
        // Tells the serializer that the body is complete. A chunked answer gets its closing chunk
        // only through this write, and it is needed for an empty body as well.
        response.body().data = nullptr;
        response.body().size = 0;
        response.body().more = false;
        OnStream([&](auto& stream, auto done) { http::async_write(stream, serializer, done); }, limits.idle);
    }

    bool BytesWaiting(Milliseconds wait) {
        // Bytes that were already taken from the socket, into the buffer or into OpenSSL, are
        // invisible to `poll`, so both are asked first.
        if (buffer.size() > 0)
            return true;
        if (auto* stream = std::get_if<Secure>(&connection); stream && SSL_pending(stream->native_handle()) > 0)
            return true;
        int fd = -1;
        {
            // Only the number is copied under the lock. Held over the `poll`, the mutex would make
            // `Cancel` wait for as long as this does.
            const std::lock_guard lock(fdMutex);
            fd = nativeFd;
        }
        if (fd < 0)
            return false;
        pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
        return ::poll(&waiting, 1, static_cast<int>(wait.count())) > 0 && (waiting.revents & POLLIN) != 0;
    }

    void Close() {
        // Before the socket goes: an eviction of the place must find no connection to cancel.
        admission.Release();
        // May be called more than once: the destructor calls it again after an explicit `Close`.
        if (closed)
            return;
        closed = true;
        // A cancelled connection skips the TLS farewell, since `Run` would refuse it at once.
        // Otherwise a peer that does not reply delays closing by 2 s at most.
        if (auto* stream = std::get_if<Secure>(&connection); stream && !cancelled) {
            try {
                Run([&](auto done) { stream->async_shutdown(done_adapter(done)); }, std::chrono::seconds(2));
            } catch (const EHttpServerError&) {
                // A peer that has gone is no fault of ours.
            }
        }
        // Once closed, the number may belong to another connection, which a late `Cancel` must not touch.
        const std::lock_guard lock(fdMutex);
        nativeFd = -1;
        boost::system::error_code ignored;
        Lowest().socket().shutdown(asio::socket_base::shutdown_both, ignored);
        Lowest().socket().close(ignored);
    }

    void Cancel() {
        // Set before the shutdown, so that the thread woken by it already sees the flag and
        // reports `Cancelled`. The socket is shut down, not closed, because the stream still owns
        // the descriptor.
        cancelled = true;
        const std::lock_guard lock(fdMutex);
        if (nativeFd >= 0)
            ::shutdown(nativeFd, SHUT_RDWR);
    }

    // Declared before the streams that refer to it, and so destroyed after them.
    asio::io_context io;
    std::shared_ptr<const TlsServerConfig> config;
    std::optional<asio::ssl::context> context;
    std::variant<std::monostate, Plain, Secure> connection;
    HttpServerLimits limits;
    std::chrono::steady_clock::time_point firstHeadBy;
    bool firstHeadRead = false;
    // Shared by heads and bodies of all requests on the connection. It does not grow beyond 64
    // KiB.
    beast::flat_buffer buffer{64 * 1024};
    // Holds the request between `ReadHead` and the calls that take its body; empty until the first
    // head is asked for.
    std::optional<http::request_parser<http::buffer_body>> parser;
    bool expectContinue = false;
    tls_server::HelloFacts hello;
    TlsSessionInfo session;
    AdmissionTicket admission;
    std::atomic<bool> cancelled = false;
    std::mutex arrivalMutex;
    bool headArrived = false; ///< the first head has come whole, or as much as the parser refuses; by `arrivalMutex`
    std::string lastBytes;    ///< of the first head so far, as many as may begin its end; by `arrivalMutex`
    std::mutex fdMutex;
    // A second copy of the number that the stream owns, for calls on the socket past Asio. It is
    // -1 once closed; changes after construction are made under `fdMutex`.
    int nativeFd = -1;
    bool closed = false;
};

HttpServerConnection::HttpServerConnection(FileDescriptor socket, const std::shared_ptr<const TlsServerConfig>& tls,
                                           HttpServerLimits limits)
    : impl_(std::make_unique<Impl>(std::move(socket), tls, limits)) {}

HttpServerConnection::~HttpServerConnection() {
    impl_->Close();
}

void HttpServerConnection::Handshake() {
    // What the client offered tells most about a handshake that failed.
    const auto keepHello = [this] {
        TlsSessionInfo& session = impl_->session;
        session.clientMaxVersion = impl_->hello.maxVersion;
        session.offeredSuites = impl_->hello.suites;
        session.unsupportedSuites = impl_->hello.unsupported;
        session.certificateRequested = impl_->hello.certificateRequested;
        session.certificateReceived = impl_->hello.certificateReceived;
    };
    try {
        impl_->Handshake();
    } catch (const EHttpServerError&) {
        // Stored on failure too, so a caller that catches the error can still read from `Session`
        // what the client offered.
        keepHello();
        throw;
    }
    keepHello();
}

const TlsSessionInfo& HttpServerConnection::Session() const {
    return impl_->session;
}

bool HttpServerConnection::PeerGone() const {
    // `POLLRDHUP` must be asked for, while hang-up and error are reported regardless. After
    // `Close` the number is -1, which `poll` skips, so the answer is false.
    pollfd entry{impl_->nativeFd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::string HttpServerConnection::RemoteAddress() const {
    boost::system::error_code error;
    const auto endpoint = impl_->Lowest().socket().remote_endpoint(error);
    if (error)
        return {};
    auto address = endpoint.address();
    // An IPv4 client on an IPv6 socket appears with the prefix "::ffff:"; it is given in its plain
    // dotted form, so that one client has one spelling.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

void HttpServerConnection::HoldAdmission(AdmissionTicket ticket) {
    // Must come before the first `ReadHead`, which chooses its way of reading by whether a ticket
    // is held.
    impl_->admission = std::move(ticket);
}

std::optional<HttpRequestHead> HttpServerConnection::ReadHead() {
    return impl_->ReadHead();
}

std::int64_t HttpServerConnection::ReadBody(Sink& body) {
    return impl_->ReadBody(body);
}

void HttpServerConnection::DiscardBody(Milliseconds within) {
    impl_->DiscardBody(within);
}

void HttpServerConnection::Answer(HttpAnswer answer) {
    impl_->Answer(std::move(answer));
}

void HttpServerConnection::Answer(const HttpAnswer& answer, Source& body, std::optional<std::int64_t> size) {
    impl_->Answer(answer, body, size);
}

bool HttpServerConnection::BytesWaiting(Milliseconds wait) {
    return impl_->BytesWaiting(wait);
}

void HttpServerConnection::Close() {
    impl_->Close();
}

void HttpServerConnection::Cancel() {
    impl_->Cancel();
}

bool HttpServerConnection::SendAway() {
    return impl_->SendAway();
}

HttpListener::HttpListener(const std::string& address, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw EOSError("socket");
    const int on = 1;
    // Lets a restarted server bind again while connections of the previous run still linger in
    // TIME_WAIT.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    if (address.empty() || inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        where.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        // Saved first, because `close` may change `errno`. The descriptor is closed by hand, as
        // the destructor does not run for an object whose constructor throws.
        const int code = errno;
        ::close(fd_);
        throw EOSError("bind", code);
    }
    if (::listen(fd_, SOMAXCONN) != 0) {
        const int code = errno;
        ::close(fd_);
        throw EOSError("listen", code);
    }
    socklen_t length = sizeof where;
    // For port 0 the system picks a free one, and this reads back which it was, for `Port`.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
}

HttpListener::~HttpListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor HttpListener::Accept(Milliseconds wait, const WakeEvent* wake) {
    // A pending caller keeps the listening socket readable, so polling it during a shortage would
    // return at once and spin. The empty `poll` only sleeps, for the shorter of the pause and
    // `wait`.
    if (const Milliseconds pause = shortage_.PauseLeft(); pause > Milliseconds(0)) {
        ::poll(nullptr, 0, static_cast<int>(std::min(pause, wait).count()));
        return {};
    }
    pollfd entries[] = {{fd_, POLLIN, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
    // A signal of `wake` alone leaves the first entry without events and gives no socket. When a
    // caller waits as well, it is still accepted.
    if (::poll(entries, wake ? 2 : 1, static_cast<int>(wait.count())) <= 0 || entries[0].revents == 0)
        return {};
    const int injected = InjectedFault(faults_.get(), ListenerStep::Accept);
    FileDescriptor accepted(injected ? -1 : ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    // Set after `accepted` is made, so an injected failure reaches the check below just as one
    // from `accept4` would.
    if (injected)
        errno = injected;
    if (!accepted && AcceptShortage::IsShortage(errno))
        shortage_.TurnAway(fd_);
    return accepted;
}

} // namespace qx5
