#pragma once

#include "common/screens/interface_server.h"

#include <map>

namespace qx5 {

/// Turns screen events back into calls of the handlers that a screen would register with the engine.
/// Its getters describe the event whose handler is running.
class TOdetteInterfaceClient : public IScreenEvent {
public:
    explicit TOdetteInterfaceClient(TRegisterModule handlers, std::string_view moduleName = kOdetteInterfaceModule);
    ~TOdetteInterfaceClient() override;
    TOdetteInterfaceClient(const TOdetteInterfaceClient&) = delete;
    TOdetteInterfaceClient& operator=(const TOdetteInterfaceClient&) = delete;

    /// What a handler throws stays here, so that one screen cannot keep an event from the others.
    void DoEvent(const TSimpleParams& params) override;
    void InterfaceShutdown() override { connections_.clear(); }

    int ConnectionID() const { return connID_; }
    TGPID JobID() const { return jobID_; }
    std::string GetPartnerKeyCode() const { return Current().keyCode; }
    std::string GetFileKeyCode() const { return Current().fileKeyCode; }
    TL3Type GetL3Type() const { return Current().l3Type; }

protected:
    virtual void GetDefParameter(const TSimpleParams& params);
    virtual void AdditionalEvents(const TSimpleParams&) {}

    const std::optional<int> modID_;

private:
    struct TOdConnection {
        std::string keyCode;
        std::string fileKeyCode;
        TL3Type l3Type = TL3Type::l3tISDN;
    };

    TOdConnection Current() const;
    bool DispatchByConnection(const TSimpleParams& params);
    bool DispatchPlain(const TSimpleParams& params) const;

    const TRegisterModule reg_;
    std::map<int, TOdConnection> connections_;
    int connID_ = 0;
    TGPID jobID_ = 0;
};

/// The client of the transfer protocol: live events, and on request those of the last days.
class TProtocolClient final : public TOdetteInterfaceClient {
public:
    explicit TProtocolClient(TScreenEvents handlers)
        : TOdetteInterfaceClient(handlers, PR_ModuleName), screen_(std::move(handlers)) {}

    /// The replay comes later, from the main loop.
    void RequestReplay() const;
    DateTime TransmissionDateTime() const { return trDate_; }

private:
    void GetDefParameter(const TSimpleParams& params) override;
    void AdditionalEvents(const TSimpleParams& params) override;

    const TScreenEvents screen_;
    DateTime trDate_;
};

} // namespace qx5
