/*
 * Holds an exclusive lock on a file and passes short messages between processes over a Unix
 * socket. The lock file also carries its holder's process id as text, which can be read without
 * taking the lock. The server, whose creator must hold the lock, handles one connection at a time
 * on its own thread: it takes one request packet, sends at most one reply packet and closes. On
 * the asking side a failed connection, a late reply and a closed connection all come back as an
 * empty optional, while a failed lock or listen throws.
 */
#include "platform/system/single_instance.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/system_info.h"

#include <array>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qx5 {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMaxMessage = 65536;

// Start and length stay 0, which covers the file to its end however it grows; the F_OFD commands
// also need l_pid to be 0.
flock WholeFileLock() {
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

/// A socket address holds 107 bytes, fewer than a data root may have, so it goes through the open folder.
class SocketAddress {
public:
    // The folder's descriptor must stay open until bind or connect has resolved the path, so this
    // object has to outlive that call.
    explicit SocketAddress(const Path& file)
        : folder_(open(std::filesystem::absolute(file).parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        address_.sun_family = AF_UNIX;
        Format("/proc/self/fd/%d/%s", folder_.Get(), file.filename().string())
            .copy(address_.sun_path, sizeof address_.sun_path - 1);
    }

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }

private:
    FileDescriptor folder_;
    sockaddr_un address_{};
};

// Packets keep their boundaries, so one recv takes one whole message.
FileDescriptor NewSocket() {
    return FileDescriptor(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

/// A leading mark tells an empty message from a closed connection.
bool Send(const FileDescriptor& peer, std::string_view message) {
    const std::string packet = ">" + std::string(message);
    return message.size() <= kMaxMessage && send(peer.Get(), packet.data(), packet.size(), MSG_NOSIGNAL) > 0;
}

std::optional<std::string> Receive(const FileDescriptor& peer, std::chrono::milliseconds timeout,
                                   std::stop_token stop) {
    if (WaitReadable(peer.Get(), timeout, std::move(stop)) != WaitResult::Ready)
        return std::nullopt;
    // Room for the largest message and its mark: 65536 + 1 bytes.
    std::string packet(kMaxMessage + 1, '\0');
    const ssize_t size = recv(peer.Get(), packet.data(), packet.size(), 0);
    if (size <= 0)
        return std::nullopt;
    // ">ping" arrives as 5 bytes and gives "ping"; ">" alone gives an empty text, which is still a
    // message.
    return packet.substr(1, static_cast<std::size_t>(size) - 1);
}

// The kernel noted these ids when the peer connected; the peer does not send them itself.
bool IsTrusted(const FileDescriptor& peer) {
    ucred who{};
    socklen_t size = sizeof who;
    return getsockopt(peer.Get(), SOL_SOCKET, SO_PEERCRED, &who, &size) == 0 && (who.uid == geteuid() || who.uid == 0);
}

} // namespace

std::optional<LockFile> LockFile::TryLock(const Path& file) {
    FileDescriptor fd(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    flock lock = WholeFileLock();
    // The file is emptied only once the lock is won, so a loser leaves the holder's id in place.
    // The lock belongs to this opening of the file, so a second try within the same process is
    // refused too.
    if (fd && fcntl(fd.Get(), F_OFD_SETLK, &lock) == 0) {
        // The id is only a hint for Holder, so a full disk does not fail the lock.
        if (ftruncate(fd.Get(), 0) == 0)
            dprintf(fd.Get(), "%d\n", getpid());
        return LockFile(std::move(fd));
    }
    const int error = errno;
    // EACCES can also come from open, where it is a real failure; only with the file open does it
    // mean a held lock.
    if (fd && (error == EAGAIN || error == EACCES))
        return std::nullopt;
    throw EOSError(Format(Tr("Cannot lock \"%s\""), file), error);
}

std::optional<int> LockFile::Holder(const Path& file) {
    const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    flock lock = WholeFileLock();
    if (!fd || fcntl(fd.Get(), F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return std::nullopt;
    // The kernel gives no process id for such a lock, so it is read from the file. The last byte
    // stays 0 to end the text.
    std::array<char, 16> text{};
    return read(fd.Get(), text.data(), text.size() - 1) > 0 ? std::atoi(text.data()) : 0;
}

LocalServer::LocalServer(Path socketFile, Handler handler)
    : file_(std::move(socketFile)), handler_(std::move(handler)), listener_(NewSocket()) {
    unlink(file_.c_str());
    const SocketAddress address(file_);
    // Nobody can connect before listen, so the rights are narrowed ahead of it.
    if (bind(listener_.Get(), address.Get(), sizeof(sockaddr_un)) != 0 || chmod(file_.c_str(), 0600) != 0 ||
        listen(listener_.Get(), 16) != 0) {
        const int error = errno;
        throw EOSError(Format(Tr("Cannot listen on \"%s\""), file_), error);
    }
    thread_ = std::jthread([this](const std::stop_token& stop) { Serve(stop); });
}

// After this body thread_ is destroyed first: it is told to stop and joined while the handler and
// the listener still exist.
LocalServer::~LocalServer() {
    unlink(file_.c_str());
}

void LocalServer::Serve(const std::stop_token& stop) const {
    SetThreadName("local socket");
    while (!stop.stop_requested()) {
        try {
            // The result is not needed: with nobody waiting, accept4 fails at once on the
            // non-blocking listener, and the pause below keeps repeated failures from spinning.
            WaitReadable(listener_.Get(), kWaitForever, stop);
            const FileDescriptor peer(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer)
                SleepFor(50ms, stop);
            else if (const auto request = IsTrusted(peer) ? Receive(peer, 2s, stop) : std::nullopt)
                Send(peer, handler_(*request));
        } catch (const std::exception&) {
            // The asking process sees the connection close without a reply.
        }
    }
}

std::optional<std::string> SendLocalRequest(const Path& socketFile, std::string_view request,
                                            std::chrono::milliseconds timeout) {
    const FileDescriptor peer = NewSocket();
    if (connect(peer.Get(), SocketAddress(socketFile).Get(), sizeof(sockaddr_un)) != 0 || !Send(peer, request))
        return std::nullopt;
    // The timeout covers only the wait for the reply.
    return Receive(peer, timeout, {});
}

} // namespace qx5
