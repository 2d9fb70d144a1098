#pragma once

#include "platform/file_descriptor.h"
#include "platform/stream.h"

#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace qx5::test {

/// A plain HTTP server on a loopback port, which also answers as a proxy. An unknown path gives 404.
class WebServer {
public:
    using Handler = std::function<Bytes(BytesView requestBody)>;

    WebServer();

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    /// `handler` runs on the server's thread.
    void Serve(const std::string& path, Handler handler);
    void Serve(const std::string& path, Bytes body);
    int Requests(const std::string& path);

private:
    void Answer(const FileDescriptor& peer);

    FileDescriptor listener_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, int> requests_;
    std::jthread thread_;
};

} // namespace qx5::test
