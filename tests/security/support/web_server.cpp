/*
 * Answers HTTP requests on a thread of its own, one connection after another, with one request for
 * each. Tests register handlers and read the counters from their own thread, so both maps are
 * guarded by the mutex.
 */
#include "security/support/web_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace qx5::test {
namespace {

struct Request {
    std::string path;
    Bytes body;
};

Request Receive(int socket) {
    std::string data;
    char block[4096];
    for (ssize_t count; (count = recv(socket, block, sizeof block, 0)) > 0;) {
        data.append(block, static_cast<std::size_t>(count));
        const std::size_t headEnd = data.find("\r\n\r\n");
        const std::size_t length = data.find("Content-Length: ");
        // Reads on until the head and the announced body are complete. If the head ends at 60 and
        // the length is 5, that takes 60 + 4 + 5 = 69 bytes. Without a length in the head, the
        // body counts as empty.
        if (headEnd == data.npos ||
            data.size() < headEnd + 4 + (length < headEnd ? std::stoul(data.substr(length + 16)) : 0))
            continue;
        std::string target = data.substr(data.find(' ') + 1);
        target.erase(target.find(' '));
        return {target.starts_with("http://") ? target.substr(target.find('/', 7)) : target, data.substr(headEnd + 4)};
    }
    return {};
}

} // namespace

WebServer::WebServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Port 0 lets the system choose a free port, which getsockname then reports.
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener_.Get(), generic, size) != 0 || listen(listener_.Get(), 8) != 0)
        throw std::runtime_error("The web server cannot listen");
    getsockname(listener_.Get(), generic, &size);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and the port is known. As the last member, the thread
    // is also stopped and joined before the maps and the mutex go.
    thread_ = std::jthread([this](std::stop_token stop) {
        while (WaitReadable(listener_.Get(), kWaitForever, stop) == WaitResult::Ready)
            Answer(FileDescriptor(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC)));
    });
}

void WebServer::Serve(const std::string& path, Handler handler) {
    const std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void WebServer::Serve(const std::string& path, Bytes body) {
    Serve(path, [body](BytesView) { return body; });
}

int WebServer::Requests(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return requests_[path];
}

void WebServer::Answer(const FileDescriptor& peer) {
    const Request request = Receive(peer.Get());
    std::unique_lock lock(mutex_);
    ++requests_[request.path];
    // Copied so that the handler runs without the lock and may itself call Serve or Requests. An
    // unknown path yields an empty handler.
    const Handler handler = handlers_[request.path];
    lock.unlock();
    const std::string answer =
        handler ? "HTTP/1.0 200 OK\r\n\r\n" + handler(request.body) : "HTTP/1.0 404 Not Found\r\n\r\n<html/>";
    send(peer.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
}

} // namespace qx5::test
