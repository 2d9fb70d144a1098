#pragma once

#include "platform/clock.h"
#include "platform/date_time.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qx5 {

inline constexpr std::string_view kSessionCookie = "!QX5HTTPClientSessionID";

/// The browsers' sessions as the HTTP layer knows them: an id sent in a cookie, the address that the session
/// belongs to and its last use. A session ends when it stands idle too long or is closed; each end is reported.
class HttpSessionList {
public:
    using EndEvent = std::function<void(const std::string& sessionId)>;

    HttpSessionList(Milliseconds timeOut, EndEvent onEnd) : timeOut_(timeOut), onEnd_(std::move(onEnd)) {}

    struct Found {
        std::string id;
        bool created = false; ///< a new session, whose cookie must be sent
    };
    /// The session that the cookie names, when it comes from the address that made it and has not expired;
    /// otherwise a new one. Refreshes its last use.
    Found FindOrCreate(std::string_view cookieId, const std::string& remoteAddress);
    /// Ends it at once.
    void Close(const std::string& sessionId);
    /// Ends every session idle for longer than the time-out.
    void ExpireIdle();
    void CloseAll();
    /// 15 characters from the cryptographic generator.
    static std::string NewId();

private:
    struct Entry {
        std::string address;
        SteadyTime lastUse;
    };

    const Milliseconds timeOut_;
    const EndEvent onEnd_;
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> sessions_;
};

} // namespace qx5
