#include "web/http_sessions.h"

#include "platform/crypto.h"

#include <vector>

namespace qx5 {

std::string HttpSessionList::NewId() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    while (id.size() < 15)
        id += kAlphabet[RandomBelow(kAlphabet.size())];
    return id;
}

HttpSessionList::Found HttpSessionList::FindOrCreate(std::string_view cookieId, const std::string& remoteAddress) {
    ExpireIdle();
    const std::scoped_lock lock(mutex_);
    if (const auto found = sessions_.find(cookieId);
        found != sessions_.end() && found->second.address == remoteAddress) {
        found->second.lastUse = SteadyNow();
        return {found->first, false};
    }
    std::string id = NewId();
    while (sessions_.contains(id))
        id = NewId();
    sessions_.emplace(id, Entry{remoteAddress, SteadyNow()});
    return {std::move(id), true};
}

void HttpSessionList::Close(const std::string& sessionId) {
    {
        const std::scoped_lock lock(mutex_);
        if (sessions_.erase(sessionId) == 0)
            return;
    }
    onEnd_(sessionId);
}

void HttpSessionList::ExpireIdle() {
    std::vector<std::string> ended;
    {
        const std::scoped_lock lock(mutex_);
        const SteadyTime now = SteadyNow();
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (now - it->second.lastUse > timeOut_) {
                ended.push_back(it->first);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::string& id : ended)
        onEnd_(id);
}

void HttpSessionList::CloseAll() {
    std::map<std::string, Entry, std::less<>> all;
    {
        const std::scoped_lock lock(mutex_);
        all.swap(sessions_);
    }
    for (const auto& [id, entry] : all)
        onEnd_(id);
}

} // namespace qx5
