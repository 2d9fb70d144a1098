#include "platform/ssh/ssh_channel.h"

#include "platform/ssh/ssh_error.h"

#include <libssh/libssh.h>

namespace qx5 {

SshChannel::SshChannel(ssh_session_struct* session, ssh_channel_struct* channel)
    : session_(session), channel_(channel) {}

SshChannel::~SshChannel() {
    ssh_channel_free(channel_);
}

std::optional<std::size_t> SshChannel::Read(std::span<char> buffer, std::chrono::milliseconds timeout) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), 1 << 20));
    const int got = ssh_channel_read_timeout(channel_, buffer.data(), size, 0, static_cast<int>(timeout.count()));
    if (got == SSH_ERROR)
        throw ESshError(ssh_error::kConnectionLost, ssh_get_error(session_));
    if (got > 0)
        return static_cast<std::size_t>(got);
    if (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_))
        return std::nullopt;
    return 0;
}

void SshChannel::Write(std::string_view data) {
    while (!data.empty()) {
        const auto part = static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 1 << 20));
        const int written = ssh_channel_write(channel_, data.data(), part);
        if (written == SSH_ERROR || written == 0)
            throw ESshError(ssh_error::kConnectionLost, ssh_get_error(session_));
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void SshChannel::Close() {
    if (ssh_channel_is_open(channel_)) {
        ssh_channel_send_eof(channel_);
        ssh_channel_close(channel_);
    }
}

} // namespace qx5
