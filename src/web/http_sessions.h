#pragma once

#include "platform/clock.h"
#include "platform/date_time.h"

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qx5 {

inline constexpr std::string_view kSessionCookie = "!QX5HTTPClientSessionID";

/// The browsers' sessions as the HTTP layer knows them: an id sent in a cookie, the address that the session
/// belongs to and its last use. A session ends when it stands idle too long or is closed; each end is reported.
///
/// Anyone can make a session by sending no cookie, so those before a login are held apart: at most `Limits::guests`
/// of them, each ending after `Limits::guestTimeOut` idle, the longest idle giving way to a new one. A login turns
/// a session into one of the time-out that the server sets, under a new id. Each end says whether the session had
/// logged in: only such a one can have stored anything (an upload), so a flood of visits leaves nothing to clean up.
///
/// The lock is held only to find, make or end one session; the walk over idle ones belongs to the server's timer.
class HttpSessionList {
public:
    using EndEvent = std::function<void(const std::string& sessionId, bool loggedIn)>;

    struct Limits {
        Milliseconds timeOut{1200000};    ///< of a logged-in session
        Milliseconds guestTimeOut{60000}; ///< of a session before its login
        std::size_t guests = 2000;        ///< sessions before a login, at most
    };

    HttpSessionList(Limits limits, EndEvent onEnd) : limits_(limits), onEnd_(std::move(onEnd)) {}

    struct Found {
        std::string id;
        bool created = false; ///< a new session, whose cookie must be sent
    };
    /// The session that the cookie names, when it comes from the address that made it and has not expired;
    /// otherwise a new one before its login. Refreshes its last use.
    Found FindOrCreate(std::string_view cookieId, const std::string& remoteAddress);
    /// The session has logged in: it goes on under the new id that this gives, with the logged-in time-out, also
    /// when a flood of guests displaced it meanwhile.
    std::string Renew(const std::string& sessionId, const std::string& remoteAddress);
    /// Ends it at once.
    void Close(const std::string& sessionId);
    /// Ends every session idle for longer than its time-out.
    void ExpireIdle();
    void CloseAll();
    /// How many sessions are held before their login.
    std::size_t GuestCount() const;
    /// 15 characters from the cryptographic generator.
    static std::string NewId();

private:
    using Queue = std::list<std::string>; ///< ids, least recently used first
    struct Entry {
        std::string address;
        SteadyTime lastUse;
        bool loggedIn = false;
        Queue::iterator place; ///< in `guests_` or `members_`
    };
    using Sessions = std::map<std::string, Entry, std::less<>>;

    std::string UnusedId() const;
    bool Expired(const Entry& entry, SteadyTime now) const;
    Queue& QueueOf(const Entry& entry) { return entry.loggedIn ? members_ : guests_; }
    struct Ended {
        std::string id;
        bool loggedIn = false;
    };
    /// Takes it out of the map and its queue, under the lock.
    Ended Erase(Sessions::iterator entry);
    void ExpireFrom(Queue& queue, SteadyTime now, std::vector<Ended>& ended);

    const Limits limits_;
    const EndEvent onEnd_;
    mutable std::mutex mutex_;
    Sessions sessions_;
    Queue guests_;
    Queue members_;
};

} // namespace qx5
