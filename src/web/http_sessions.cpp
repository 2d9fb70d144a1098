#include "web/http_sessions.h"

#include "platform/crypto.h"

namespace qx5 {

std::string HttpSessionList::NewId() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    while (id.size() < 15)
        id += kAlphabet[RandomBelow(kAlphabet.size())];
    return id;
}

std::string HttpSessionList::UnusedId() const {
    std::string id = NewId();
    while (sessions_.contains(id))
        id = NewId();
    return id;
}

bool HttpSessionList::Expired(const Entry& entry, SteadyTime now) const {
    return now - entry.lastUse > (entry.loggedIn ? limits_.timeOut : limits_.guestTimeOut);
}

void HttpSessionList::Erase(Sessions::iterator entry) {
    QueueOf(entry->second).erase(entry->second.place);
    sessions_.erase(entry);
}

HttpSessionList::Found HttpSessionList::FindOrCreate(std::string_view cookieId, const std::string& remoteAddress) {
    std::string displaced;
    Found found;
    {
        const std::scoped_lock lock(mutex_);
        const SteadyTime now = SteadyNow();
        if (const auto known = sessions_.find(cookieId);
            known != sessions_.end() && known->second.address == remoteAddress && !Expired(known->second, now)) {
            Entry& entry = known->second;
            entry.lastUse = now;
            Queue& queue = QueueOf(entry);
            queue.splice(queue.end(), queue, entry.place);
            return {known->first, false};
        }
        if (guests_.size() >= limits_.guests && !guests_.empty()) {
            displaced = guests_.front();
            Erase(sessions_.find(displaced));
        }
        found = {UnusedId(), true};
        const auto made = sessions_.emplace(found.id, Entry{remoteAddress, now}).first;
        made->second.place = guests_.insert(guests_.end(), found.id);
    }
    if (!displaced.empty())
        onEnd_(displaced);
    return found;
}

std::string HttpSessionList::Renew(const std::string& sessionId) {
    const std::scoped_lock lock(mutex_);
    Entry entry{{}, SteadyNow()};
    if (const auto old = sessions_.find(sessionId); old != sessions_.end()) {
        entry.address = old->second.address;
        Erase(old);
    }
    entry.loggedIn = true;
    std::string id = UnusedId();
    entry.place = members_.insert(members_.end(), id);
    sessions_.emplace(id, std::move(entry));
    return id;
}

void HttpSessionList::Close(const std::string& sessionId) {
    {
        const std::scoped_lock lock(mutex_);
        const auto found = sessions_.find(sessionId);
        if (found == sessions_.end())
            return;
        Erase(found);
    }
    onEnd_(sessionId);
}

void HttpSessionList::ExpireFrom(Queue& queue, SteadyTime now, std::vector<std::string>& ended) {
    // A queue stands in the order of last use, so the walk stops at the first session still alive.
    while (!queue.empty()) {
        const auto oldest = sessions_.find(queue.front());
        if (!Expired(oldest->second, now))
            return;
        ended.push_back(oldest->first);
        Erase(oldest);
    }
}

void HttpSessionList::ExpireIdle() {
    std::vector<std::string> ended;
    {
        const std::scoped_lock lock(mutex_);
        const SteadyTime now = SteadyNow();
        ExpireFrom(guests_, now, ended);
        ExpireFrom(members_, now, ended);
    }
    for (const std::string& id : ended)
        onEnd_(id);
}

void HttpSessionList::CloseAll() {
    Sessions all;
    {
        const std::scoped_lock lock(mutex_);
        all.swap(sessions_);
        guests_.clear();
        members_.clear();
    }
    for (const auto& [id, entry] : all)
        onEnd_(id);
}

std::size_t HttpSessionList::GuestCount() const {
    const std::scoped_lock lock(mutex_);
    return guests_.size();
}

} // namespace qx5
