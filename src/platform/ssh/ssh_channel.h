#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

struct ssh_channel_struct;
struct ssh_session_struct;

namespace qx5 {

/// The data stream of an open session channel (RFC 4254, 5.2). One thread at a time.
class SshChannel {
public:
    SshChannel(ssh_session_struct* session, ssh_channel_struct* channel);
    SshChannel(const SshChannel&) = delete;
    SshChannel& operator=(const SshChannel&) = delete;
    ~SshChannel();

    /// Bytes read into `buffer`: 0 when none came in `timeout`, none when the peer closed the channel. Throws
    /// `ESshError` when the connection fails.
    std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout);
    /// Writes all, waiting for the peer's window as long as it takes.
    void Write(std::string_view data);
    /// Sends end of data and closes the channel.
    void Close();

private:
    ssh_session_struct* session_;
    ssh_channel_struct* channel_;
};

} // namespace qx5
