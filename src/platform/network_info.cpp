#include "platform/network_info.h"

#include "platform/format.h"
#include "platform/path.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <fstream>
#include <ifaddrs.h>
#include <netdb.h>
#include <sstream>
#include <sys/socket.h>

namespace qx5 {

namespace {

namespace fs = std::filesystem;

constexpr std::pair<int, int> kSocketErrors[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},        {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},        {ENFILE, 10024},
    {EAGAIN, 10035},          {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},        {EISCONN, 10056},
    {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

/// The inode of a listening socket that collides with ours, from a table such as /proc/net/tcp.
std::optional<std::string> FindListener(const char* table, int port) {
    constexpr std::string_view listening = "0A";
    const in_addr_t own = inet_addr(ListenAddress().c_str());
    std::ifstream file(table);
    for (std::string line; std::getline(file, line);) {
        std::array<std::string, 10> fields;
        std::istringstream words(line);
        for (std::string& field : fields)
            words >> field;
        if (fields[3] != listening || !fields[1].ends_with(Format(":%04X", port)))
            continue;
        const std::string address = fields[1].substr(0, fields[1].find(':'));
        const bool anyAddress = address.find_first_not_of('0') == std::string::npos;
        if (anyAddress || address == Format("%08X", own) || (own == INADDR_ANY && address.size() == 8))
            return fields[9];
    }
    return std::nullopt;
}

bool HoldsSocket(const Path& process, const std::string& inode) {
    const Path wanted = "socket:[" + inode + "]";
    std::error_code error;
    for (fs::directory_iterator fd(process / "fd", error), end; fd != end; fd.increment(error)) {
        if (fs::read_symlink(fd->path(), error) == wanted)
            return true;
    }
    return false;
}

std::string ProgramName(const Path& process) {
    std::error_code error;
    return fs::read_symlink(process / "exe", error).filename();
}

} // namespace

int SocketErrorFromErrno(int error) {
    for (const auto& [native, number] : kSocketErrors) {
        if (native == error)
            return number;
    }
    return error;
}

int SocketErrorFromResolver(int result) {
    switch (result) {
    case 0: return 0;
    case EAI_SYSTEM: return SocketErrorFromErrno(errno);
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    case EAI_NODATA: return 11004;
    default: return socket_error::kHostNotFound;
    }
}

std::vector<std::string> OwnIPAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::vector<std::string> addresses;
    std::vector<std::string> loopback;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        std::array<char, INET_ADDRSTRLEN> text{};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()))
            continue;
        (ntohl(address->sin_addr.s_addr) >> 24 == 127 ? loopback : addresses).emplace_back(text.data());
    }
    freeifaddrs(list);
    addresses.insert(addresses.end(), loopback.begin(), loopback.end());
    return addresses;
}

std::string ListenAddress() {
    const char* address = std::getenv("QX5_LISTEN_ADDRESS");
    return address && *address ? address : "0.0.0.0";
}

std::optional<std::string> OutgoingAddress(std::string_view destination) {
    const std::string own = ListenAddress();
    if (own == "0.0.0.0")
        return std::nullopt;
    const auto loopback = [](std::string_view address) {
        return address.starts_with("127.") || address == "localhost";
    };
    if (loopback(own) && !loopback(destination))
        return std::nullopt;
    return own;
}

int BindOutgoing(int fd, std::string_view destination) {
    const std::optional<std::string> own = OutgoingAddress(destination);
    if (!own)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, own->c_str(), &address.sin_addr) != 1)
        return EINVAL;
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

std::optional<PortOwner> PortInUse(int port) {
    auto inode = FindListener("/proc/net/tcp", port);
    if (!inode)
        inode = FindListener("/proc/net/tcp6", port);
    if (!inode)
        return std::nullopt;
    if (HoldsSocket("/proc/self", *inode))
        return PortOwner{ProgramName("/proc/self"), true};
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; process != end; process.increment(error)) {
        if (HoldsSocket(process->path(), *inode))
            return PortOwner{ProgramName(process->path()), false};
    }
    return PortOwner{};
}

} // namespace qx5
