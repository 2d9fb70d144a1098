/*
 * Keeps the web sessions in memory and finds the one that belongs to the calling thread.
 * RegisterThread ties a thread to a session id, and the Session itself is made only when something
 * is first stored, by FindOrCreate. When endSession runs during a request, its thread moves from
 * threads_ to ended_: reads then find no user or parameters, and writes go to a private session in
 * orphans_ until the thread is deregistered. BoundId, Find, FindOrCreate and AssignUser expect the
 * caller to hold lock_, which is not recursive, so they must not call the public methods.
 */
#include "web/session_controller.h"

#include "foundation/text.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

/// A name that XML takes as an element name: letters, digits, "-", "_" and ".", not starting with a digit.
std::string ElementName(std::string_view name) {
    std::string result;
    // The cast is needed because std::isalnum is undefined for negative char values. "2nd step"
    // becomes "2nd_step" here and "_2nd_step" below; an empty name ends up as "_".
    for (const char c : name)
        result += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
    if (result.empty() || std::isdigit(static_cast<unsigned char>(result.front())) || result.front() == '-' ||
        result.front() == '.')
        result.insert(0, "_");
    return result;
}

} // namespace

std::string TModuleSession::getVar(std::string_view id) const {
    // Names are stored lower-cased, so the lookup ignores case. A missing name and a line that
    // holds just an object both give an empty string.
    const std::string name = LowerCase(id);
    const auto line = std::ranges::find(lines_, name, &Line::name);
    return line == lines_.end() ? std::string() : line->value;
}

// The pointer leads into lines_ and is good only until a line is added or removed.
TModuleSession::Line* TModuleSession::Find(std::string_view id) {
    const auto line = std::ranges::find(lines_, LowerCase(id), &Line::name);
    return line == lines_.end() ? nullptr : &*line;
}

void TModuleSession::setVar(std::string_view id, std::string value) {
    Line* line = Find(id);
    if (value.empty()) {
        if (line)
            std::erase_if(lines_, [&](const Line& each) { return &each == line; });
        return;
    }
    if (line)
        line->value = std::move(value);
    else
        lines_.push_back({LowerCase(id), std::move(value), {}});
}

std::any* TModuleSession::getObj(std::string_view id) {
    Line* line = Find(id);
    // A line with a value but no object gives null, so callers need not tell it from a missing
    // name.
    return line && line->object.has_value() ? &line->object : nullptr;
}

void TModuleSession::setObj(std::string_view id, std::any object) {
    // Deleting first keeps one line per name, which the lookups rely on; a value under that name
    // goes too.
    deleteObject(id);
    lines_.push_back({LowerCase(id), {}, std::move(object)});
}

void TModuleSession::deleteObject(std::string_view id) {
    const std::string name = LowerCase(id);
    std::erase_if(lines_, [&](const Line& line) { return line.name == name; });
}

XmlNode TModuleSession::XML(XmlNode parent) const {
    // The bool from starts_with serves as the offset: 1 skips a leading slash, 0 keeps the whole
    // identifier.
    XmlNode element = parent.AppendElement(ElementName(std::string_view(moduleId_).substr(moduleId_.starts_with('/'))));
    for (const Line& line : lines_)
        element.AppendTextElement(ElementName(line.name), line.value);
    return element;
}

void TServerSessionController::RegisterThread(const std::string& sessionId) {
    const std::scoped_lock lock(lock_);
    // Threads serve one request after another, so traces of a session that ended under an earlier
    // request are cleared before the new binding.
    ended_.erase(std::this_thread::get_id());
    orphans_.erase(std::this_thread::get_id());
    // try_emplace leaves an existing binding as it is: the same id again is accepted, another id
    // throws and the old binding stays.
    const auto [bound, added] = threads_.try_emplace(std::this_thread::get_id(), sessionId);
    if (!added && bound->second != sessionId)
        throw Exception(Tr("Duplicate registration of thread at session controller with diffrerent session IDs."));
}

void TServerSessionController::DeregisterThread() {
    const std::scoped_lock lock(lock_);
    threads_.erase(std::this_thread::get_id());
    ended_.erase(std::this_thread::get_id());
    orphans_.erase(std::this_thread::get_id());
}

std::string TServerSessionController::GetSessionID() const {
    const std::scoped_lock lock(lock_);
    const auto bound = threads_.find(std::this_thread::get_id());
    return bound == threads_.end() ? std::string() : bound->second;
}

// Tells three cases apart: a pointer for a bound thread, null for one whose session has ended, an
// exception for one never registered. The pointer leads into threads_, so it may be used only
// while lock_ is held.
const std::string* TServerSessionController::BoundId() const {
    const auto bound = threads_.find(std::this_thread::get_id());
    if (bound != threads_.end())
        return &bound->second;
    if (ended_.contains(std::this_thread::get_id()))
        return nullptr;
    throw Exception(Tr("Calling thread has no associated session ID."));
}

TServerSessionController::Session* TServerSessionController::Find() const {
    const std::string* id = BoundId();
    if (!id) {
        const auto orphan = orphans_.find(std::this_thread::get_id());
        return orphan == orphans_.end() ? nullptr : orphan->second.get();
    }
    // A bound id may have no session yet, as nothing has been stored for it; readers take null as
    // a guest without parameters.
    const auto session = sessions_.find(*id);
    return session == sessions_.end() ? nullptr : session->second.get();
}

TServerSessionController::Session& TServerSessionController::FindOrCreate() {
    const std::string* id = BoundId();
    // The subscript makes an empty slot when there is none, which is filled at once. An
    // unregistered thread throws in BoundId before either map is touched.
    std::unique_ptr<Session>& session = id ? sessions_[*id] : orphans_[std::this_thread::get_id()];
    if (!session)
        session = std::make_unique<Session>();
    return *session;
}

std::string TServerSessionController::GetSessionUser() const {
    const std::scoped_lock lock(lock_);
    const Session* session = Find();
    return session ? session->userId : std::string();
}

void TServerSessionController::AssignUser(const std::string& userId) {
    Session& session = FindOrCreate();
    // Without this return a repeated login of the same user would do needless counting work.
    if (session.userId == userId)
        return;
    // A session made after the thread's own had ended is no session of the list, and counts for nobody.
    if (BoundId()) {
        if (const auto counted = loggedIn_.find(session.userId); counted != loggedIn_.end() && --counted->second == 0)
            loggedIn_.erase(counted);
        // Guests are not counted, so the lookup above finds nothing for an empty user. When a
        // session passes from "anna" to "ben", anna's count drops from 1 to 0 and is erased, and
        // ben's becomes 1.
        if (!userId.empty())
            ++loggedIn_[userId];
    }
    session.userId = userId;
}

void TServerSessionController::SetSessionUser(const std::string& userId) {
    const std::scoped_lock lock(lock_);
    AssignUser(userId);
}

bool TServerSessionController::SetSessionUserWithin(const std::string& userId, int maxSessions) {
    // Check and assignment share one lock, so two logins at once cannot both take the last place.
    // With a limit of 10, a count of 9 passes and becomes 10, and the next session is refused.
    const std::scoped_lock lock(lock_);
    const auto counted = loggedIn_.find(userId);
    if ((counted == loggedIn_.end() ? 0 : counted->second) >= maxSessions)
        return false;
    AssignUser(userId);
    return true;
}

std::vector<std::string> TServerSessionController::SessionsOf(const std::string& userId) const {
    const std::scoped_lock lock(lock_);
    // The ids are copied, so the caller can pass them to endSession, which takes lock_ itself. An
    // empty user gives the guest sessions.
    std::vector<std::string> ids;
    for (const auto& [id, session] : sessions_) {
        if (session->userId == userId)
            ids.push_back(id);
    }
    return ids;
}

std::string TServerSessionController::GetSessionParameter(std::string_view name) const {
    const std::scoped_lock lock(lock_);
    const Session* session = Find();
    if (!session)
        return {};
    const auto found = session->params.find(LowerCase(name));
    return found == session->params.end() ? std::string() : found->second;
}

void TServerSessionController::SetSessionParameter(std::string_view name, std::string value) {
    const std::scoped_lock lock(lock_);
    Session& session = FindOrCreate();
    if (value.empty())
        session.params.erase(LowerCase(name));
    else
        session.params[LowerCase(name)] = std::move(value);
}

bool TServerSessionController::isGuestSession() const {
    const std::scoped_lock lock(lock_);
    const Session* session = Find();
    // A session not yet made and one that has ended both count as a guest's.
    return !session || session->userId.empty();
}

std::shared_ptr<TModuleSessionItem> TServerSessionController::getModuleSession(std::string_view moduleId) {
    const std::scoped_lock lock(lock_);
    Session& session = FindOrCreate();
    for (const auto& area : session.areas) {
        if (SameText(area->ModuleID(), moduleId))
            return area;
    }
    // The caller gets shared ownership, and locks the area only after lock_ is released on return.
    return session.areas.emplace_back(std::make_shared<TModuleSessionItem>(std::string(moduleId)));
}

XmlNode TServerSessionController::getSessionXML(XmlNode parent) {
    // The areas are copied out, and locked one by one only once the controller's lock is left: a module holds its
    // area's lock while it calls the controller.
    std::vector<std::shared_ptr<TModuleSessionItem>> areas;
    std::map<std::string, std::string> params;
    {
        const std::scoped_lock lock(lock_);
        if (const Session* session = Find()) {
            areas = session->areas;
            params = session->params;
        }
    }
    XmlNode element = parent.AppendElement("session");
    // The guard is a temporary that ends with the statement, so one area is locked at a time. The
    // caller must not hold an area of this session, as its mutex is not recursive.
    for (const auto& area : areas)
        area->lock()->XML(element);
    for (const auto& [name, value] : params)
        element.SetAttribute(ElementName(name), value);
    return element;
}

void TServerSessionController::endSession(const std::string& sessionId) {
    // Declared outside the locked block, so the session is destroyed after lock_ is released:
    // objects kept in its areas may have destructors of any kind, and they do not run under the
    // lock.
    std::unique_ptr<Session> ended;
    {
        const std::scoped_lock lock(lock_);
        if (const auto found = sessions_.find(sessionId); found != sessions_.end()) {
            ended = std::move(found->second);
            sessions_.erase(found);
            if (const auto counted = loggedIn_.find(ended ? ended->userId : std::string());
                counted != loggedIn_.end() && --counted->second == 0)
                loggedIn_.erase(counted);
        }
        // Requests of the session that still run go on as guests', and find no session again.
        std::erase_if(threads_, [&](const auto& bound) {
            if (bound.second != sessionId)
                return false;
            ended_.insert(bound.first);
            return true;
        });
    }
}

void TServerSessionController::RenameSession(const std::string& oldId, const std::string& newId) {
    const std::scoped_lock lock(lock_);
    // Moving the map node keeps the Session object itself, so its areas, parameters and the user's
    // count in loggedIn_ stay as they are. The new id must not be in use yet, because insert does
    // not replace an existing entry.
    if (auto found = sessions_.extract(oldId)) {
        found.key() = newId;
        sessions_.insert(std::move(found));
    }
    // Requests already running are bound by the old id and would otherwise lose sight of the
    // session.
    for (auto& [thread, id] : threads_) {
        if (id == oldId)
            id = newId;
    }
}

int TServerSessionController::SessionCount() const {
    const std::scoped_lock lock(lock_);
    // Counts sessions in which something was stored; bound ids without a session and those in
    // orphans_ are left out.
    return static_cast<int>(sessions_.size());
}

} // namespace qx5
