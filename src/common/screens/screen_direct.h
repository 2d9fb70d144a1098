#pragma once

#include "common/screens/screen_interface.h"

#include <map>

namespace qx5 {

/// The screen interface for screens in this process: calls and events are delivered at once. Main thread only.
class TScreenDirect final : public IConnection,
                            public ISystemGetAction,
                            public ISystemDoEvent,
                            public IScreenGetEvent,
                            public IScreenDoAction {
public:
    int ConnectionID() const override { return 101; }
    bool LocalHost() const override { return true; }
    int AddObject(std::any object) override;
    std::any* GetObject(int id) override;
    void RemoveObject(int id) override { userObjects_.erase(id); }

    int AddModule(std::string name, TActionModule& module) override;
    void RemoveModule(int moduleID) override;
    void DisconnectClient(int) override {}
    void SetAuthentification(Authentification procedure) override { authentification_ = std::move(procedure); }
    void SetConnectionEvent(int moduleID, ConnectionEvent handler) override { onConnect_[moduleID] = handler; }
    void SetDisconnectionEvent(int moduleID, ConnectionEvent handler) override { onDisconnect_[moduleID] = handler; }

    void DoEvent(const TSimpleParams& params, int connectionID) override;

    void AddEventHandle(int module, IScreenEvent& receiver) override;
    void RemoveEventHandle(int module, IScreenEvent& receiver) override;

    std::optional<int> GetModuleId(std::string_view name) override;
    bool DoFunction(TSimpleParams& params) override;
    bool NeedsAuthentification() override { return static_cast<bool>(authentification_); }
    int DoAuthentification(const std::string& username, const std::string& password) override;
    void Disconnect() override { Tell(onDisconnect_, {}); }
    int FileDownload(int module, int cmd, Stream& stream, std::string name) override;
    int FileUpload(int module, int cmd, Stream& stream, std::string name) override;

private:
    struct Module {
        std::string name;
        TActionModule* action;
        std::vector<IScreenEvent*> receivers;
    };

    Module* Find(int module);
    void Tell(const std::map<int, ConnectionEvent>& handlers, const std::string& username) const;

    std::map<int, Module> modules_;
    int nextModule_ = 0;
    std::map<int, std::any> userObjects_;
    int nextObject_ = 0;
    Authentification authentification_;
    std::map<int, ConnectionEvent> onConnect_;
    std::map<int, ConnectionEvent> onDisconnect_;
};

} // namespace qx5
