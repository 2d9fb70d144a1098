#pragma once

// Screens never touch the engine directly: they call named modules, and get their events, through these interfaces.
// That way a screen works the same in this process and, over a connection, in another.

#include "common/screens/simple_params.h"

#include <any>
#include <functional>
#include <optional>

namespace qx5 {

/// Addresses an event to every screen.
inline constexpr int kAllScreens = -1;

/// The caller of a module's function.
class IConnection {
public:
    virtual ~IConnection() = default;

    virtual int ConnectionID() const = 0;
    virtual bool LocalHost() const = 0;
    /// Objects that a module keeps for this caller. An unknown id gives null.
    virtual int AddObject(std::any object) = 0;
    virtual std::any* GetObject(int id) = 0;
    virtual void RemoveObject(int id) = 0;
};

/// An engine-side module.
class TActionModule {
public:
    virtual ~TActionModule() = default;

    /// True when the command was handled. Results go into `params`.
    virtual bool DoFunction(TSimpleParams& params) = 0;
};

/// A screen that receives a module's events.
class IScreenEvent {
public:
    virtual ~IScreenEvent() = default;

    virtual void DoEvent(const TSimpleParams& params) = 0;
    virtual void InterfaceShutdown() = 0;
};

/// How the engine side offers modules.
class ISystemGetAction {
public:
    struct Login {
        std::string username;
        std::string password;
        bool disconnectOther = true; ///< end another login of the same user
    };
    /// 0 accepts the login.
    using Authentification = std::function<int(const Login&)>;
    using ConnectionEvent = std::function<void(int connectionID, const std::string& username)>;

    virtual ~ISystemGetAction() = default;

    /// Gives the module's number. The module must be removed before it ends.
    virtual int AddModule(std::string name, TActionModule& module) = 0;
    virtual void RemoveModule(int moduleID) = 0;
    virtual void DisconnectClient(int connectionID) = 0;
    virtual void SetAuthentification(Authentification procedure) = 0;
    virtual void SetConnectionEvent(int moduleID, ConnectionEvent handler) = 0;
    virtual void SetDisconnectionEvent(int moduleID, ConnectionEvent handler) = 0;
};

/// How modules emit events.
class ISystemDoEvent {
public:
    virtual ~ISystemDoEvent() = default;

    virtual void DoEvent(const TSimpleParams& params, int connectionID) = 0;
    void SimpleEvent(int module, int cmd) { DoEvent({module, cmd}, kAllScreens); }
};

/// How screens subscribe.
class IScreenGetEvent {
public:
    virtual ~IScreenGetEvent() = default;

    virtual void AddEventHandle(int module, IScreenEvent& receiver) = 0;
    virtual void RemoveEventHandle(int module, IScreenEvent& receiver) = 0;
};

/// How screens call modules.
class IScreenDoAction {
public:
    virtual ~IScreenDoAction() = default;

    /// Whatever the case of the name.
    virtual std::optional<int> GetModuleId(std::string_view name) = 0;
    virtual bool DoFunction(TSimpleParams& params) = 0;
    virtual bool NeedsAuthentification() = 0;
    /// 0 when the login is accepted.
    virtual int DoAuthentification(const std::string& username, const std::string& password) = 0;
    virtual void Disconnect() = 0;
    /// Both give what the module has left in integer slot 0.
    virtual int FileDownload(int module, int cmd, Stream& stream, std::string name) = 0;
    virtual int FileUpload(int module, int cmd, Stream& stream, std::string name) = 0;

    void SimpleProc(int module, int cmd);
    void StrProc(int module, int cmd, std::string text);
};

ISystemGetAction& iSysAction();
ISystemDoEvent& iSysEvent();
IScreenGetEvent& iScrEvent();
IScreenDoAction& iScrAction();

} // namespace qx5
