#pragma once

#include "channels/incoming_file.h"
#include "common/events/event_data.h"
#include "common/transfer/file_info.h"
#include "jobs/files/file_list.h"
#include "platform/file_stream.h"
#include "platform/ssh/ssh_wire.h"
#include "sftp/byte_ranges.h"
#include "sftp/sftp_check_file.h"
#include "sftp/sftp_protocol.h"

#include <map>
#include <set>

namespace qx5 {

/// The partner that is logged in to the server, as its session needs it.
struct SftpAccount {
    std::string keyCode;
    std::string name;
    std::string localUser;
    Path inDir;
    Path outDir;
    bool mayFetch = true; ///< false for a partner that is client and server: the system sends it files itself
    bool ediActive = false;
};

/// The SFTP subsystem of one logged-in partner: a virtual folder "/" that lists the partner's outgoing files and
/// takes new files into its incoming folder. Fetched files move to "backup" once every byte was read; a new file
/// appears only when it was written whole and closed. Reports go to the engine's events on `connection`.
class SftpServerSession {
public:
    SftpServerSession(SftpAccount account, ConnectionId connection, TGPID jobId, std::string productVersion);
    ~SftpServerSession();
    SftpServerSession(const SftpServerSession&) = delete;
    SftpServerSession& operator=(const SftpServerSession&) = delete;

    /// Takes the bytes that arrived and gives the answers to send. Throws `EWireFormatError` when the client breaks
    /// the protocol; the connection must then close.
    std::string Feed(std::string_view data);
    /// The connection is gone: a file that is still open ends unsuccessfully.
    void End();

    std::uint32_t Version() const { return version_; }

private:
    struct OpenFile {
        std::string handle;
        bool incoming = false;
        TFileInfo info;
        std::unique_ptr<TFileStreamEx> reader; ///< outgoing
        std::unique_ptr<IncomingFile> incomingFile;
        ByteRanges ranges; ///< read or written
        std::int64_t bytes = 0;
        bool writeFailed = false;
    };
    struct Listing {
        std::vector<TFileLine*> entries;
        std::size_t next = 0;
    };

    std::string HandlePacket(std::string_view packet);
    std::string Dispatch(std::uint8_t type, std::uint32_t id, WireReader& in);
    std::string Init(WireReader& in);

    std::string OpenDir(std::uint32_t id, std::string_view path);
    std::string ReadDir(std::uint32_t id, std::string_view handle);
    std::string CloseHandle(std::uint32_t id, std::string_view handle);
    std::string Stat(std::uint32_t id, std::string_view path);
    std::string FStat(std::uint32_t id, std::string_view handle);
    std::string RealPath(std::uint32_t id, std::string_view path);
    std::string Open(std::uint32_t id, std::string_view path, const sftp::OpenFlags& flags);
    std::string OpenForReading(std::uint32_t id, const std::string& name);
    std::string OpenForWriting(std::uint32_t id, const std::string& name);
    std::string Read(std::uint32_t id, std::string_view handle, std::uint64_t offset, std::uint32_t length);
    std::string Write(std::uint32_t id, std::string_view handle, std::uint64_t offset, std::string_view data);
    std::string Remove(std::uint32_t id, std::string_view path);
    std::string Extended(std::uint32_t id, std::string_view name, WireReader& in);
    std::string CheckFile(std::uint32_t id, const Path& file, const CheckFileRequest& request);

    void CloseFile(bool clientClosed);
    void FinishOutgoing(bool success);
    void FinishIncoming(bool success, const std::string& reason);

    TFileLine* FindOutgoing(std::string_view name) const;
    sftp::Attributes EntryAttributes(const TFileLine& entry) const;
    sftp::Attributes RootAttributes() const;
    std::string NameEntry(const std::string& name, const sftp::Attributes& attributes, const std::string& longName);

    std::string Status(std::uint32_t id, std::uint32_t code, std::string_view message);
    std::string NoSuchPath(std::uint32_t id);
    std::string InvalidHandle(std::uint32_t id);
    std::string Packet(std::uint8_t type, std::uint32_t id, std::string_view body);

    SftpAccount account_;
    ConnectionId connection_;
    TGPID jobId_;
    std::string productVersion_;
    std::uint32_t version_ = 0;
    bool initialised_ = false;

    std::string input_;
    TFileList outDir_;
    std::vector<std::string> downloaded_; ///< fetched whole in this session
    std::optional<OpenFile> file_;
    std::map<std::string, Listing, std::less<>> listings_;
    int nextHandle_ = 1;
};

} // namespace qx5
