/*
 * Drives TlsStream by hand over a pair of non-blocking sockets, both ends in one thread, to check
 * what HasPending says. It must be true for bytes that the caller can read without a new signal
 * from the socket, and false for a record that still lacks its end.
 */
#include "platform/net/tls_stream.h"

#include "platform/date_time.h"
#include "platform/file_descriptor.h"
#include "platform/pki/certificate_builder.h"
#include "platform/pki/private_key.h"

#include <array>
#include <gtest/gtest.h>
#include <sys/socket.h>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

/// A server's stream and the other end of its connection, both without waiting.
class TlsStreamTest : public ::testing::Test {
protected:
    TlsStreamTest() {
        std::array<int, 2> fds{};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds.data()), 0);
        serverEnd_ = FileDescriptor(fds[0]);
        clientEnd_ = FileDescriptor(fds[1]);
        const PrivateKey key = GenerateRsaKey(2048);
        const SystemTime now = std::chrono::system_clock::now();
        server_.certificate = MakeSelfSigned(
            {.subject = {{.type = "CN", .value = "qx5.example"}}, .notBefore = now - 1h, .notAfter = now + 24h}, key);
        server_.server = true;
    }

    TlsStreamConfig server_;
    FileDescriptor serverEnd_;
    FileDescriptor clientEnd_;
};

TEST_F(TlsStreamTest, PartOfARecordIsNotTakenForBytesThatTheSocketNoLongerSignals) {
    TlsStream server(serverEnd_.Get(), server_);
    // The first bytes of a ClientHello record that announces 512 bytes.
    const std::array<std::uint8_t, 43> start{0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03};
    // Five bytes of the 43 are the record's header, with the length 0x0200, so 38 of the 512 bytes
    // are there and 474 are missing.
    ASSERT_EQ(::send(clientEnd_.Get(), start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    EXPECT_EQ(server.Handshake(), TlsStream::Step::Again);
    EXPECT_FALSE(server.HasPending()) << "its caller would be called again at once, and again, until the rest comes";
}

TEST_F(TlsStreamTest, ARecordReadInPartsLeavesItsRestPending) {
    TlsStream server(serverEnd_.Get(), server_);
    // The certificate is self-signed, so the client is told to accept whatever it is shown.
    TlsStream client(clientEnd_.Get(), {.acceptPeer = [](const CertificateList&) { return true; }});
    // Neither end waits, so they take turns until both are done. The limit makes a handshake that
    // stalls fail at the assertion below instead of hanging the test.
    for (int turn = 0; turn < 100 && !(server.Established() && client.Established()); ++turn) {
        ASSERT_NE(client.Handshake(), TlsStream::Step::Failed);
        ASSERT_NE(server.Handshake(), TlsStream::Step::Failed);
    }
    ASSERT_TRUE(server.Established() && client.Established());
    const std::string text(100, 'x');
    ASSERT_EQ(client.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).bytes, text.size());
    std::array<std::uint8_t, 10> room{};
    // A record is decrypted as a whole before any of it is handed out: after 10 of the 100 bytes,
    // 90 remain in the stream, where polling the socket would not show them.
    const SocketTransfer got = server.Read(room);
    EXPECT_EQ(got.bytes, room.size());
    EXPECT_TRUE(server.HasPending()) << "the rest of the record is in the stream, not in the socket";
}

} // namespace
} // namespace qx5
