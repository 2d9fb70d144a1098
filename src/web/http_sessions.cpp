/*
 * Keeps a map from session id to entry in step with two lists of ids, one for guests and one for
 * logged-in sessions, both ordered by last use. A cookie lookup refreshes a session or makes a
 * guest; a login replaces the entry with one in the other list under a fresh id. One mutex guards
 * the map and the lists together. The end callback runs after that mutex is released, so it may
 * call back into this object.
 */
#include "web/http_sessions.h"

#include "platform/crypto.h"

#include <optional>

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

HttpSessionList::Ended HttpSessionList::Erase(Sessions::iterator entry) {
    // The id is copied first because the map's key goes with the entry. The list is left before
    // the map, since the entry holds both the login flag that picks the list and the position in
    // it.
    Ended ended{entry->first, entry->second.loggedIn};
    QueueOf(entry->second).erase(entry->second.place);
    sessions_.erase(entry);
    return ended;
}

HttpSessionList::Found HttpSessionList::FindOrCreate(std::string_view cookieId, const std::string& remoteAddress) {
    std::optional<Ended> displaced;
    Found found;
    {
        const std::scoped_lock lock(mutex_);
        const SteadyTime now = SteadyNow();
        // A known id that comes from another address or has expired falls through to a new guest
        // session; its old entry is not touched here.
        if (const auto known = sessions_.find(cookieId);
            known != sessions_.end() && known->second.address == remoteAddress && !Expired(known->second, now)) {
            Entry& entry = known->second;
            entry.lastUse = now;
            Queue& queue = QueueOf(entry);
            // Splicing moves the node to the back without a copy and keeps entry.place valid.
            queue.splice(queue.end(), queue, entry.place);
            return {known->first, false};
        }
        // With a limit of 2000 and 2000 guests held, the front one goes before the new one is
        // added, so the count stays at 2000. The test for empty keeps front() from an empty list
        // when the limit is 0.
        if (guests_.size() >= limits_.guests && !guests_.empty())
            displaced = Erase(sessions_.find(guests_.front()));
        found = {UnusedId(), true};
        const auto made = sessions_.emplace(found.id, Entry{remoteAddress, now}).first;
        made->second.place = guests_.insert(guests_.end(), found.id);
    }
    if (displaced)
        onEnd_(displaced->id, displaced->loggedIn);
    return found;
}

std::string HttpSessionList::Renew(const std::string& sessionId, const std::string& remoteAddress) {
    const std::scoped_lock lock(mutex_);
    Entry entry{remoteAddress, SteadyNow()};
    // The old id goes without a call of onEnd_, because the session continues under the new one.
    if (const auto old = sessions_.find(sessionId); old != sessions_.end())
        Erase(old);
    entry.loggedIn = true;
    std::string id = UnusedId();
    entry.place = members_.insert(members_.end(), id);
    sessions_.emplace(id, std::move(entry));
    return id;
}

void HttpSessionList::Close(const std::string& sessionId) {
    Ended ended;
    {
        const std::scoped_lock lock(mutex_);
        const auto found = sessions_.find(sessionId);
        if (found == sessions_.end())
            return;
        ended = Erase(found);
    }
    onEnd_(ended.id, ended.loggedIn);
}

void HttpSessionList::ExpireFrom(Queue& queue, SteadyTime now, std::vector<Ended>& ended) {
    // A queue stands in the order of last use, so the walk stops at the first session still alive.
    while (!queue.empty()) {
        // The result is used unchecked: an id stands in a queue only while the map holds its
        // entry.
        const auto oldest = sessions_.find(queue.front());
        if (!Expired(oldest->second, now))
            return;
        ended.push_back(Erase(oldest));
    }
}

void HttpSessionList::ExpireIdle() {
    std::vector<Ended> ended;
    {
        const std::scoped_lock lock(mutex_);
        const SteadyTime now = SteadyNow();
        ExpireFrom(guests_, now, ended);
        ExpireFrom(members_, now, ended);
    }
    for (const Ended& each : ended)
        onEnd_(each.id, each.loggedIn);
}

void HttpSessionList::CloseAll() {
    Sessions all;
    {
        const std::scoped_lock lock(mutex_);
        // After the swap the entries' place iterators are invalidated by the two clears, but the
        // loop below reads only ids and login flags.
        all.swap(sessions_);
        guests_.clear();
        members_.clear();
    }
    for (const auto& [id, entry] : all)
        onEnd_(id, entry.loggedIn);
}

std::size_t HttpSessionList::GuestCount() const {
    const std::scoped_lock lock(mutex_);
    return guests_.size();
}

} // namespace qx5
