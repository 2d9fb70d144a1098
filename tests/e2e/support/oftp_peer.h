#pragma once

#include "e2e/support/instance.h"

#include <random>
#include <set>

namespace qx5::test {

/// The Odette ID of the test peer.
inline constexpr std::string_view kPeerId = "O0013PEER";

/// The test peer (oftp_peer.py), started as a program of its own for each call; what it saw lands in its JSON
/// report. Both passwords are "SECRET".
class Peer {
public:
    /// `partnerId` is the program's own Odette ID, `ownId` the peer's.
    Peer(Path folder, std::string partnerId, std::string ownId = std::string(kPeerId));
    /// Stops a listener whose call never came, so that no test leaves it behind.
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    CommandLine CallCommand(const std::string& address, const char* port = "3305") const {
        return Command("call", address, port);
    }
    /// Calls the program and waits for the end of the session; gives the peer's exit code.
    int Call(const std::string& address, const CommandLine& extra, const char* port = "3305") const;
    /// Listens at `address` on `port`, or on a port of its own for 0, and gives it; the call that it waits for comes
    /// later.
    int Listen(const std::string& address, const CommandLine& extra, int port = 0);

    bool Reported() const;
    /// A Python expression over the report `r`, as text.
    std::string Query(const std::string& expression) const;
    Path Inbox() const { return folder_ / "inbox"; }
    Path Report() const { return folder_ / "report.json"; }

private:
    CommandLine Command(const char* role, const std::string& address, const char* port) const;

    Path folder_;
    std::string partnerId_;
    std::string ownId_;
    std::optional<Process> listener_;
};

/// The peer sends `files` (format U) to the running program while it is killed at random moments and started again,
/// `kills` times; then once more, undisturbed. Gives the names of the files that the program acknowledged with EFPA.
/// Throws when the program does not start again, or when a file that it acknowledged is not in `inbox` afterwards.
std::set<std::string> SendThroughKills(Instance& qx5, const Peer& peer, const std::vector<Path>& files,
                                       const Path& inbox, int kills, std::mt19937& random);

} // namespace qx5::test
