#pragma once

#include "platform/ssh/ssh_channel.h"
#include "platform/stream.h"
#include "sftp/sftp_protocol.h"

#include <functional>
#include <map>
#include <vector>

namespace qx5 {

/// A status other than success that the server answered.
class ESftpStatus : public Exception {
public:
    ESftpStatus(std::uint32_t code, std::string serverMessage, const std::string& what)
        : Exception(what), code_(code), serverMessage_(std::move(serverMessage)) {}
    std::uint32_t Code() const { return code_; }
    /// The server's own words, which may be empty.
    const std::string& ServerMessage() const { return serverMessage_; }

private:
    std::uint32_t code_;
    std::string serverMessage_;
};

struct RemoteEntry {
    std::string name;
    sftp::Attributes attributes;
};

/// The client side of SFTP version 3 over an open "sftp" channel. Reads and writes keep several requests in flight.
/// Failures throw `ESftpStatus`, `ESshError` or `EWireFormatError`.
class SftpClient {
public:
    using Progress = std::function<void(std::int64_t bytes)>;
    using DataSink = std::function<void(std::uint64_t offset, std::string_view data)>;

    SftpClient(SshChannel& channel, std::chrono::seconds timeout);

    void Init();
    std::string RealPath(const std::string& path);
    /// None when there is no such file or folder.
    std::optional<sftp::Attributes> Stat(const std::string& path);
    std::vector<RemoteEntry> List(const std::string& folder);
    void Remove(const std::string& path);
    void Rename(const std::string& from, const std::string& to);
    void MakeDir(const std::string& path);
    /// Hands every byte of the file to `sink`, in pieces that may arrive out of order; gives the size.
    std::uint64_t Download(const std::string& path, const DataSink& sink, const Progress& progress);
    /// Creates or empties the remote file and writes the rest of `source` into it.
    void Upload(Source& source, const std::string& path, const Progress& progress);

private:
    struct Answer {
        std::uint8_t type = 0;
        std::string body; ///< after the request id
    };

    std::uint32_t Send(std::uint8_t type, const WireWriter& body);
    Answer Receive(std::uint32_t id);
    Answer ReceiveAny(std::uint32_t& id);
    std::string ReadPacket();
    void ExpectOk(std::uint32_t id, std::string_view action);
    std::string ExpectHandle(std::uint32_t id, std::string_view action);
    [[noreturn]] void Fail(const Answer& answer, std::string_view action);
    void Close(const std::string& handle);

    SshChannel& channel_;
    std::chrono::seconds timeout_;
    std::uint32_t nextId_ = 1;
    std::string input_;
    std::map<std::uint32_t, Answer> early_; ///< answers that came before they were waited for
};

} // namespace qx5
