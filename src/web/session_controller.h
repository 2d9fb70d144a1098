#pragma once

#include "platform/xml/xml.h"

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qx5 {

/// One module's private values and objects in a session, such as form data or a job under construction.
class TModuleSession {
public:
    explicit TModuleSession(std::string moduleId) : moduleId_(std::move(moduleId)) {}

    std::string getVar(std::string_view id) const;
    /// An empty value removes it.
    void setVar(std::string_view id, std::string value);
    std::any* getObj(std::string_view id);
    /// Replaces an object of that name.
    void setObj(std::string_view id, std::any object);
    void deleteObject(std::string_view id);
    /// An element named like the module, a child per value.
    XmlNode XML(XmlNode parent) const;

private:
    struct Line {
        std::string name; ///< lower-cased
        std::string value;
        std::any object;
    };
    Line* Find(std::string_view id);

    std::string moduleId_;
    std::vector<Line> lines_;
};

/// A module's area of a session, guarded by its own lock. Requests hold it by shared ownership, so that a session
/// that ends meanwhile does not free it under them.
class TModuleSessionItem {
public:
    explicit TModuleSessionItem(std::string moduleId) : moduleId_(std::move(moduleId)), session_(moduleId_) {}

    /// The area, locked for as long as the guard lives.
    class Locked {
    public:
        explicit Locked(TModuleSessionItem& item) : lock_(item.mutex_), session_(item.session_) {}
        TModuleSession* operator->() { return &session_; }
        TModuleSession& operator*() { return session_; }

    private:
        std::unique_lock<std::mutex> lock_;
        TModuleSession& session_;
    };
    Locked lock() { return Locked(*this); }
    const std::string& ModuleID() const { return moduleId_; }

private:
    std::string moduleId_;
    std::mutex mutex_;
    TModuleSession session_;
};

/// The web sessions: per session id its user, its named parameters and an area per module. Every operation acts on
/// the session of the calling thread, which the request registers at its start.
///
/// `lock_` is taken inside each operation only; a module area's own lock is never taken while holding it.
class TServerSessionController {
public:
    void RegisterThread(const std::string& sessionId);
    void DeregisterThread();
    /// Empty when the thread is not bound.
    std::string GetSessionID() const;

    std::string GetSessionUser() const;
    void SetSessionUser(const std::string& userId);
    /// Sets the user unless `userId` has `maxSessions` sessions already; false then, and nothing changes.
    bool SetSessionUserWithin(const std::string& userId, int maxSessions);
    /// The ids of the sessions that `userId` is logged in to.
    std::vector<std::string> SessionsOf(const std::string& userId) const;
    std::string GetSessionParameter(std::string_view name) const;
    /// An empty value removes it.
    void SetSessionParameter(std::string_view name, std::string value);
    bool isGuestSession() const;
    std::shared_ptr<TModuleSessionItem> getModuleSession(std::string_view moduleId);
    /// The session's element: its module areas and its parameters as attributes.
    XmlNode getSessionXML(XmlNode parent);
    void endSession(const std::string& sessionId);
    /// The session goes on under a new id (a login), and the threads bound to it with it.
    void RenameSession(const std::string& oldId, const std::string& newId);
    int SessionCount() const;

private:
    struct Session {
        std::string userId;
        std::vector<std::shared_ptr<TModuleSessionItem>> areas;
        std::map<std::string, std::string> params; ///< lower-cased names
    };
    /// The bound id; none when the thread's session has ended meanwhile; throws when the thread was never bound.
    const std::string* BoundId() const;
    /// None when there is no session yet; after the thread's session ended, its request goes on as a guest's.
    Session* Find() const;
    /// What a request stores after its session has ended goes into a session of its own, dropped with its binding.
    Session& FindOrCreate();
    /// The user of the calling thread's session, counted in `loggedIn_` unless the session has ended.
    void AssignUser(const std::string& userId);

    mutable std::mutex lock_;
    std::map<std::string, std::unique_ptr<Session>> sessions_;
    std::map<std::thread::id, std::string> threads_;
    std::set<std::thread::id> ended_; ///< threads whose session ended while their request ran
    std::map<std::thread::id, std::unique_ptr<Session>> orphans_;
    /// The sessions of `sessions_` that each user is logged in to: a login asks for its user's count under `lock_`,
    /// which every request takes several times, and a walk over all sessions there held up every page.
    std::map<std::string, int, std::less<>> loggedIn_;
};

/// Binds the calling thread to a session for a scope.
class SessionBinding {
public:
    SessionBinding(TServerSessionController& sessions, const std::string& sessionId) : sessions_(sessions) {
        sessions_.RegisterThread(sessionId);
    }
    ~SessionBinding() { sessions_.DeregisterThread(); }
    SessionBinding(const SessionBinding&) = delete;
    SessionBinding& operator=(const SessionBinding&) = delete;

private:
    TServerSessionController& sessions_;
};

} // namespace qx5
