#pragma once

#include "channels/server_handler.h"
#include "platform/net/http_server.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace qx5 {

/// The AS2 transport of the channel manager: a client line for every due AS2 job and MDN delivery, and the AS2
/// server, whose listener hands each accepted HTTPS connection to the manager as a server line.
class AS2AbstractHandler final : public L3ServerHandler {
public:
    explicit AS2AbstractHandler(TMainControl& manager);
    ~AS2AbstractHandler() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tAS2; }
    int GetListenPort() const override;
    bool GetSecurityNeeded() const override { return true; }

    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    void FinalizeConnection(L3AbstractLine&) override {}
    void InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& options, std::shared_ptr<TOdetJob> job,
                                    TMainControl& manager) override;
    void InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps& options, TMainControl& manager) override;

    void StartListening() override;
    void StopListening() override;

private:
    struct Listener;

    bool ServerEnabled() const override;
    void ServerSwitchedOff() override { ReapListeners(false); }

    /// The TLS side of the server, from the own AS2 TLS certificate; none, with the listen state set, without one.
    std::shared_ptr<const TlsServerConfig> ServerTls();
    void Listen(Listener& listener, std::stop_token stop);
    /// Takes one call, if one comes, and hands it to the manager.
    void AcceptCall(Listener& listener, const std::stop_token& stop);
    void HandOver(std::unique_ptr<L3AbstractLine> line, const std::stop_token& stop);
    /// Frees the stopped listeners that have ended, after waiting a little for their port; `all` waits for each. A
    /// listener never waits for the channel lock, which the callers of these may hold, once it is told to stop.
    void ReapListeners(bool all);

    /// Tells `ReapListeners` that the listener's thread is done with its socket.
    void MarkEnded(Listener& listener);

    mutable std::mutex mutex_;
    std::condition_variable listenerEnded_;
    std::unique_ptr<Listener> listener_;
    std::list<std::unique_ptr<Listener>> stopping_;
};

/// Registers the start-up module "AS2" and the transport's handler.
class Services;
void RegisterAS2(Services& services);

} // namespace qx5
