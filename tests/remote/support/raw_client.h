#pragma once

#include "common/support/core_fixture.h"
#include "platform/net/blocking_tcp.h"
#include "platform/stream.h"
#include "remote/wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qx5::test {

/// A client that speaks the framing byte by byte, as the tests write it.
class RawClient {
public:
    explicit RawClient(int port) : socket_(ConnectTcp(LoopbackAddress(), port, std::chrono::seconds(10))) {}
    /// From another address of the loopback net than the one the other clients come from.
    static RawClient FromElsewhere(int port) {
        FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = [](const std::string& text, int number) {
            sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(number))};
            ::inet_pton(AF_INET, text.c_str(), &address.sin_addr);
            return address;
        };
        // The addresses that tests listen on end in odd numbers; the next even one is nobody's.
        const std::string own = LoopbackAddress();
        const std::size_t dot = own.rfind('.');
        const std::string other = own.substr(0, dot + 1) + std::to_string(std::stoi(own.substr(dot + 1)) + 1);
        const sockaddr_in from = address(other, 0);
        const sockaddr_in to = address(LoopbackAddress(), port);
        EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&from), sizeof from), 0) << other;
        EXPECT_EQ(::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        return RawClient(std::move(socket));
    }

    void Send(BytesView bytes) {
        ASSERT_EQ(::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    /// Exactly `count` bytes, or fewer when the server closed the connection.
    Bytes Receive(std::size_t count) {
        Bytes bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t now = ::recv(socket_.Get(), bytes.data() + got, count - got, 0);
            if (now <= 0)
                break;
            got += static_cast<std::size_t>(now);
        }
        bytes.resize(got);
        return bytes;
    }
    std::string Line() {
        std::string line;
        while (!line.ends_with("\r\n")) {
            const Bytes byte = Receive(1);
            if (byte.empty())
                break;
            line += byte;
        }
        return line;
    }
    bool Closed() { return Receive(1).empty(); }
    /// The reply to a request, framing and all.
    WireMessage Reply() {
        MemoryStream stream(Receive(4));
        const std::int32_t flags = ReadFlags(stream);
        if (flags == 0)
            return {.module = -1};
        // The rest of a small reply: module and function, then each part's length and bytes.
        Bytes all = Receive(8);
        for (const WireFlag flag : {WireFlag::Param, WireFlag::Text, WireFlag::Integers, WireFlag::Data}) {
            if ((flags & static_cast<std::int32_t>(flag)) == 0)
                continue;
            const Bytes length = Receive(4);
            MemoryStream lengthStream(length);
            all += length + Receive(static_cast<std::size_t>(ReadFlags(lengthStream)));
        }
        MemoryStream body(all);
        return ReadMessage(body, flags, WireLimits::Serving());
    }
    int Fd() const { return socket_.Get(); }

private:
    explicit RawClient(FileDescriptor socket) : socket_(std::move(socket)) {}

    FileDescriptor socket_;
};

/// A request of the framing as clients send it.
inline Bytes Request(std::int32_t module, std::int32_t function, std::string text = {},
                     std::vector<std::int64_t> ints = {}, Bytes data = {}) {
    return EncodeMessage({.module = module,
                          .function = function,
                          .text = std::move(text),
                          .integers = std::move(ints),
                          .data = std::move(data)});
}

} // namespace qx5::test
