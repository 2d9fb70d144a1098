#include "oftp/line/ftp_certificate_fetch.h"

#include "platform/network_info.h"

#include <array>
#include <cctype>
#include <optional>

namespace qx5 {
namespace {

/// More than any greeting needs; a server that talks on and on is given up.
constexpr std::size_t kReplyLimit = 64 * 1024;
/// A server that refuses to speak TLS; an FTP reply has no socket error of its own.
constexpr int kTlsRefused = socket_error::kConnectionAborted;

/// The replies that let TLS begin: the greeting (RFC 959, 4.2.2) and the answers to AUTH (RFC 2228, 3): the
/// exchange is complete, or the mechanism is accepted, as servers of the older AUTH SSL drafts say.
constexpr int kServiceReady = 220;
constexpr int kSecurityExchangeComplete = 234;
constexpr int kMechanismAccepted = 334;

/// Reads one whole FTP reply, multi-line ones included (RFC 959, 4.2), and gives its code.
class ReplyReader {
public:
    ReplyReader(TcpSocket& socket, FetchDeadline deadline, const std::stop_token& stop)
        : socket_(socket), deadline_(deadline), stop_(stop) {}

    /// The code of the next reply, or none with `Error()` set.
    std::optional<int> Next() {
        std::optional<int> code;
        for (;;) {
            const auto line = Line();
            if (!line)
                return std::nullopt;
            const bool coded = line->size() >= 4 && std::isdigit(static_cast<unsigned char>((*line)[0])) &&
                               std::isdigit(static_cast<unsigned char>((*line)[1])) &&
                               std::isdigit(static_cast<unsigned char>((*line)[2]));
            if (!coded)
                continue;
            const int number = std::stoi(line->substr(0, 3));
            if (!code)
                code = number;
            if (number == *code && (*line)[3] == ' ')
                return code;
        }
    }

    /// The socket error that ended the last reply read.
    int Error() const { return error_; }

private:
    std::optional<std::string> Line() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            if (read_ > kReplyLimit || !AwaitSocket(socket_, false, deadline_, stop_)) {
                error_ = socket_error::kTimedOut;
                return std::nullopt;
            }
            std::array<std::uint8_t, 4096> room{};
            const SocketTransfer got = socket_.Receive(room);
            if (got.WouldBlock())
                continue;
            if (got.error != 0 || got.closed) {
                error_ = got.error != 0 ? got.error : socket_error::kConnectionAborted;
                return std::nullopt;
            }
            buffer_.append(reinterpret_cast<const char*>(room.data()), got.bytes);
            read_ += got.bytes;
        }
    }

    TcpSocket& socket_;
    FetchDeadline deadline_;
    const std::stop_token& stop_;
    std::string buffer_;
    std::size_t read_ = 0;
    int error_ = 0;
};

int SendCommand(TcpSocket& socket, std::string_view command, FetchDeadline deadline, const std::stop_token& stop) {
    const std::string line = std::string(command) + "\r\n";
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    while (!rest.empty()) {
        if (!AwaitSocket(socket, true, deadline, stop))
            return socket_error::kTimedOut;
        const SocketTransfer sent = socket.Send(rest);
        if (sent.WouldBlock())
            continue;
        if (sent.error != 0)
            return sent.error;
        rest = rest.subspan(sent.bytes);
    }
    return 0;
}

/// The greeting, then "AUTH TLS", or "AUTH SSL" for a server of the older drafts.
int AskForTls(TcpSocket& socket, FetchDeadline deadline, const std::stop_token& stop) {
    ReplyReader replies(socket, deadline, stop);
    const auto greeting = replies.Next();
    if (!greeting)
        return replies.Error();
    if (*greeting != kServiceReady)
        return kTlsRefused;
    for (const std::string_view command : {"AUTH TLS", "AUTH SSL"}) {
        if (const int error = SendCommand(socket, command, deadline, stop); error != 0)
            return error;
        const auto answer = replies.Next();
        if (!answer)
            return replies.Error();
        if (*answer == kSecurityExchangeComplete || *answer == kMechanismAccepted)
            return 0;
    }
    return kTlsRefused;
}

} // namespace

TFTPGetCertificate::~TFTPGetCertificate() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool TFTPGetCertificate::Start() {
    try {
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void TFTPGetCertificate::Run(const std::stop_token& stop) {
    FetchServerChain(host_, port_, stop, AskForTls, listener_);
}

} // namespace qx5
