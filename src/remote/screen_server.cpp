#include "remote/screen_server.h"

#include "common/oplog/sys_watch.h"
#include "foundation/login_throttle.h"
#include "foundation/text.h"
#include "platform/crypto.h"
#include "platform/format.h"
#include "platform/net/listener_backoff.h"
#include "platform/system_info.h"

#include <algorithm>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace qx5 {
namespace {

constexpr int kSystemModule = 0;
/// The code of a login whose user is online on another connection: its password was right.
constexpr std::int64_t kAlreadyOnline = 1;
enum class SystemFunction { FindModule = 0, Subscribe = 1, Unsubscribe = 2, Login = 3 };
/// What a client costs: its request connection and its event connection.
constexpr int kDescriptorsEach = 2;
constexpr auto kAcceptWait = std::chrono::milliseconds(500);
constexpr Milliseconds kLongestWait = std::chrono::seconds(1);

/// The bytes of a socket, as they arrive; with a deadline, the time for all of them.
class SocketSource final : public Source {
public:
    explicit SocketSource(int fd, std::optional<SteadyTime> deadline = {}) : fd_(fd), deadline_(deadline) {}

    /// From now on, the bytes still to come must be there by `deadline`.
    void SetDeadline(SteadyTime deadline) { deadline_ = deadline; }

    std::size_t ReadSome(std::span<char> buffer) override {
        if (deadline_)
            AwaitBytes();
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw ESocketError(errno, "receiving failed");
        }
    }

private:
    /// Waits a second at most at a time, so that a clock that a test moves is noticed.
    void AwaitBytes() const {
        for (;;) {
            const auto left = std::chrono::duration_cast<Milliseconds>(*deadline_ - SteadyNow());
            if (left.count() <= 0)
                throw ESocketError(ETIMEDOUT, "the login did not come in time");
            pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::min<Milliseconds>(left, kLongestWait).count()));
            if (ready > 0)
                return;
            if (ready < 0 && errno != EINTR)
                throw ESocketError(errno, "waiting failed");
        }
    }

    int fd_;
    std::optional<SteadyTime> deadline_;
};

void SendAll(int fd, BytesView data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw ESocketError(errno, "sending failed");
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

} // namespace

void RequestStream::CopyTo(Sink& sink) {
    Bytes block;
    while (left_ > 0) {
        block.resize(static_cast<std::size_t>(std::min<std::int64_t>(left_, kStreamBlockSize)));
        const std::size_t got = socket_.ReadSome(block);
        if (got == 0)
            throw EWireError("the stream breaks off");
        left_ -= static_cast<std::int64_t>(got);
        sink.Write(BytesView(block.data(), got));
    }
}

void RequestStream::Drain() {
    struct Nowhere final : Sink {
        void Write(BytesView) override {}
    } nowhere;
    CopyTo(nowhere);
}

/// A request connection: its socket, its login and the event connection that is attached to it.
class TScreenServer::Connection final : public IRemoteConnection {
public:
    Connection(FileDescriptor socket, std::string peer) : socket_(std::move(socket)), peer_(std::move(peer)) {}

    int ConnectionID() const override { return id; }
    bool LocalHost() const override { return false; }
    int AddObject(std::any object) override {
        const std::scoped_lock lock(mutex_);
        objects_.emplace(++lastObject_, std::move(object));
        return lastObject_;
    }
    std::any* GetObject(int objectId) override {
        const std::scoped_lock lock(mutex_);
        const auto found = objects_.find(objectId);
        return found == objects_.end() ? nullptr : &found->second;
    }
    void RemoveObject(int objectId) override {
        const std::scoped_lock lock(mutex_);
        objects_.erase(objectId);
    }
    std::string User() const override {
        const std::scoped_lock lock(mutex_);
        return user_;
    }
    void SetUser(std::string user) {
        const std::scoped_lock lock(mutex_);
        user_ = std::move(user);
        loggedIn_ = true;
        admission_.Release();
    }
    /// The caller's place among those that have not logged in yet, free again at the login.
    /// A caller from an address that holds fewer places may take it; the place goes before the socket closes.
    void HoldAdmission(AdmissionTicket ticket) {
        loginDeadline_ = ticket.Deadline();
        ticket.OnEvicted([this] { Shutdown(); });
        admission_ = std::move(ticket);
    }
    SteadyTime LoginDeadline() const { return loginDeadline_; }
    void ReleaseAdmission() {
        const std::scoped_lock lock(mutex_);
        admission_.Release();
    }
    bool LoggedIn() const {
        const std::scoped_lock lock(mutex_);
        return loggedIn_;
    }
    int Fd() const { return socket_.Get(); }
    const std::string& Peer() const override { return peer_; }
    void Shutdown() { ::shutdown(socket_.Get(), SHUT_RDWR); }

    int id = 0;
    std::shared_ptr<EventConnection> events; ///< under the server's `sync_`

private:
    FileDescriptor socket_;
    const std::string peer_;
    mutable std::mutex mutex_;
    std::string user_;
    bool loggedIn_ = false;
    std::map<int, std::any> objects_;
    int lastObject_ = 0;
    AdmissionTicket admission_;
    SteadyTime loginDeadline_{};
};

/// An event connection: the events queued for it and the modules it listens to.
class TScreenServer::EventConnection {
public:
    explicit EventConnection(FileDescriptor socket) : socket_(std::move(socket)) {}

    /// False when the client has fallen too far behind; it is then closed.
    void Queue(Bytes event) {
        const std::scoped_lock lock(mutex_);
        if (quit_)
            return;
        if (queue_.size() >= kEventQueueLimit) {
            quit_ = true;
            ::shutdown(socket_.Get(), SHUT_RDWR);
        } else {
            queue_.push_back(std::move(event));
        }
        ready_.notify_one();
    }
    void Quit() {
        const std::scoped_lock lock(mutex_);
        quit_ = true;
        ::shutdown(socket_.Get(), SHUT_RDWR);
        ready_.notify_one();
    }
    /// The next event, or none once it is to quit.
    std::optional<Bytes> Next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_)
            return std::nullopt;
        Bytes event = std::move(queue_.front());
        queue_.pop_front();
        return event;
    }
    int Fd() const { return socket_.Get(); }

    std::set<int> modules; ///< under the server's `sync_`

private:
    FileDescriptor socket_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Bytes> queue_;
    bool quit_ = false;
};

TScreenServer::ListenPort::ListenPort(int port, bool events) : listener(port), events(events) {}

TScreenServer::TScreenServer(int port, Authentication authentication, std::shared_ptr<ListenerFaults> faults)
    : authentication_(std::move(authentication)), faults_(std::move(faults)) {
    modules_.emplace_back("SYSTEM", nullptr);
    requests_ = std::make_unique<ListenPort>(port, false);
    events_ = std::make_unique<ListenPort>(requests_->listener.Port() + 1, true);
    requests_->listener.SetFaults(faults_);
    events_->listener.SetFaults(faults_);
    port_ = requests_->listener.Port();
    acceptors_.emplace_back([this](std::stop_token stop) { AcceptLoop(*requests_, stop); });
    acceptors_.emplace_back([this](std::stop_token stop) { AcceptLoop(*events_, stop); });
}

TScreenServer::~TScreenServer() {
    CloseServer();
}

int TScreenServer::AddModule(std::string name, TRemoteModule& module) {
    const std::scoped_lock lock(sync_);
    modules_.emplace_back(std::move(name), &module);
    return static_cast<int>(modules_.size()) - 1;
}

void TScreenServer::SetConnectionEvent(ConnectEvent event) {
    const std::scoped_lock lock(sync_);
    onConnect_.push_back(std::move(event));
}

void TScreenServer::SetDisconnectionEvent(DisconnectEvent event) {
    const std::scoped_lock lock(sync_);
    onDisconnect_.push_back(std::move(event));
}

void TScreenServer::DisconnectClient(int connectionId) {
    if (const std::shared_ptr<Connection> connection = FindConnection(connectionId))
        connection->Shutdown();
}

std::shared_ptr<TScreenServer::Connection> TScreenServer::FindConnection(int id) {
    const std::scoped_lock lock(sync_);
    const auto found = std::ranges::find_if(connections_, [&](const auto& connection) { return connection->id == id; });
    return found == connections_.end() ? nullptr : *found;
}

int TScreenServer::UnusedIdLocked() const {
    for (;;) {
        const int id = static_cast<int>(RandomBelow(INT32_MAX)) + 1;
        if (std::ranges::none_of(connections_, [&](const auto& connection) { return connection->id == id; }))
            return id;
    }
}

void TScreenServer::DoEvent(const WireMessage& event, int connectionId) {
    const Bytes encoded = EncodeMessage(event);
    const std::scoped_lock lock(sync_);
    for (const std::shared_ptr<Connection>& connection : connections_) {
        if (connectionId >= 0 && connection->id != connectionId)
            continue;
        // Nobody hears of anything before logging in.
        if (connection->events && connection->events->modules.contains(event.module) &&
            (!authentication_ || connection->LoggedIn()))
            connection->events->Queue(encoded);
    }
}

void TScreenServer::SimpleEvent(int module, int function) {
    DoEvent({.module = module, .function = function}, -1);
}

void TScreenServer::CloseServer() {
    for (std::jthread& acceptor : acceptors_)
        acceptor.request_stop();
    acceptors_.clear();
    {
        const std::scoped_lock lock(sync_);
        closing_ = true;
        for (const std::shared_ptr<Connection>& connection : connections_) {
            connection->Shutdown();
            if (connection->events)
                connection->events->Quit();
        }
    }
    std::unique_lock lock(threadsMutex_);
    threadsDone_.wait(lock, [&] { return runningThreads_ == 0; });
    events_.reset();
    requests_.reset();
}

void TScreenServer::StartThread(std::function<void()> body) {
    {
        const std::scoped_lock lock(threadsMutex_);
        ++runningThreads_;
    }
    try {
        if (const int error = InjectedFault(faults_.get(), ListenerStep::StartThread))
            throw std::system_error(error, std::generic_category(), "thread");
        std::thread([this, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // A connection's fault ends that connection only.
            }
            const std::scoped_lock lock(threadsMutex_);
            --runningThreads_;
            threadsDone_.notify_all();
        }).detach();
    } catch (...) {
        const std::scoped_lock lock(threadsMutex_);
        --runningThreads_;
        threadsDone_.notify_all();
        throw;
    }
}

void TScreenServer::AcceptLoop(ListenPort& port, std::stop_token stop) {
    SetThreadName(port.events ? "cs-events" : "cs-accept");
    ListenerBackoff backoff;
    while (!stop.stop_requested()) {
        try {
            AcceptCall(port, stop);
        } catch (const std::exception& error) {
            // Whatever fails here fails for this call only: the listener backs off and takes calls again.
            const Milliseconds wait = backoff.Failed();
            ReportListenerFault(port, Format("%s %s", error.what(), ListenerRestartText(wait)));
            SleepFor(wait, stop);
        }
    }
}

void TScreenServer::ReportListenerFault(ListenPort& port, const std::string& text) {
    if (const std::optional<std::size_t> failures = port.failures.Count())
        SysWatch().Error(Format("%s %s",
                                Format(Tr("C/S server: connections on port %d fail: %s"), port.listener.Port(), text),
                                FailureTally::CountText(*failures)));
}

void TScreenServer::AcceptCall(ListenPort& port, std::stop_token stop) {
    FileDescriptor socket = port.listener.Accept(kAcceptWait, stop);
    if (!socket) {
        if (port.listener.ShortageDueForReport())
            ReportListenerFault(port, SysErrorMessage(EMFILE));
        return;
    }
    std::string peer = PeerAddress(socket.Get());
    // Callers who have not logged in have places of their own, and all clients together no more than the server's
    // share of descriptors; a thread is only for who is admitted.
    const ListenerBounds bounds = BoundsFor(kDescriptorsEach);
    std::optional<AdmissionTicket> admission;
    {
        const std::scoped_lock lock(sync_);
        if (closing_)
            return;
        const std::optional<AdmissionLimits> limits =
            port.events ? bounds.waiting : WaitingLimits(bounds, connections_.size(), port.admission);
        if (limits)
            admission = port.admission.Admit(peer, *limits);
    }
    if (!admission) {
        socket.Close();
        if (const std::optional<TurnedAway> report = port.admission.DueForReport())
            SysWatch().Warning(TurnedAwayText(*report, Format("C/S (%d)", port.listener.Port())));
        return;
    }
    if (port.events) {
        StartThread([this, socket = std::make_shared<FileDescriptor>(std::move(socket)), peer,
                     ticket = std::make_shared<AdmissionTicket>(std::move(*admission))]() mutable {
            ServeEvents(std::move(*socket), peer, std::move(*ticket));
        });
        return;
    }
    auto connection = std::make_shared<Connection>(std::move(socket), std::move(peer));
    connection->HoldAdmission(std::move(*admission));
    {
        const std::scoped_lock lock(sync_);
        if (closing_)
            return;
        connection->id = UnusedIdLocked();
        connections_.push_back(connection);
    }
    try {
        StartThread([this, connection] { Serve(connection); });
    } catch (...) {
        const std::scoped_lock lock(sync_);
        std::erase(connections_, connection);
        throw;
    }
}

void TScreenServer::Serve(std::shared_ptr<Connection> connection) {
    SetThreadName("cs-client");
    std::vector<ConnectEvent> onConnect;
    std::vector<DisconnectEvent> onDisconnect;
    {
        const std::scoped_lock lock(sync_);
        onConnect = onConnect_;
        onDisconnect = onDisconnect_;
    }
    bool serving = false;
    try {
        SendAll(connection->Fd(), authentication_ ? "OFTPInterface Password.\r\n" : "OFTPInterface Ready.\r\n");
        if (!authentication_) {
            for (const ConnectEvent& event : onConnect)
                event(connection->id, {});
        }
        SendAll(connection->Fd(), EncodeInt32(connection->id));
        if (!authentication_)
            connection->ReleaseAdmission();
        serving = !authentication_ || LoginPhase(*connection);
        if (serving && authentication_) {
            for (const ConnectEvent& event : onConnect)
                event(connection->id, connection->User());
        }
        if (serving)
            RequestLoop(*connection);
    } catch (const std::exception&) {
        // The client went, or broke the framing.
    }
    for (const DisconnectEvent& event : onDisconnect)
        event(connection->id);
    const std::scoped_lock lock(sync_);
    if (connection->events)
        connection->events->Quit();
    std::erase(connections_, connection);
}

bool TScreenServer::LoginPhase(Connection& connection) {
    // The whole login, however it trickles, must come within the caller's time for it.
    SocketSource socket(connection.Fd(), connection.LoginDeadline());
    for (;;) {
        const std::int32_t flags = ReadFlags(socket);
        if ((flags & static_cast<std::int32_t>(WireFlag::Message)) == 0)
            continue;
        WireMessage message = ReadMessage(socket, flags, WireLimits::BeforeLogin());
        if (flags & static_cast<std::int32_t>(WireFlag::Stream)) {
            // A stream before the login is read and dropped, within the same small bound as every other part.
            const std::int64_t size = ReadStreamSize(socket);
            if (size > static_cast<std::int64_t>(WireLimits::BeforeLogin().partBytes))
                throw EWireError("a stream before the login");
            RequestStream(socket, size).Drain();
        }
        if (message.module != kSystemModule || message.function != static_cast<int>(SystemFunction::Login))
            continue;
        if (message.integers.empty()) {
            SendAll(connection.Fd(), EncodeNotHandled());
            return false;
        }
        message.integers[0] &= 0x7F;
        // Guessing costs time: the login is judged, right or wrong, only once its address's turn has come.
        // It waits in the place that its listener gave it, which bounds the waiting callers per address and in all.
        std::optional<LoginThrottle::Attempt> login = ArriveForLogin(connection.Peer());
        if (!login->Await([this] {
                const std::scoped_lock lock(sync_);
                return closing_;
            }))
            return false;
        RemoteCall call{.message = message, .connection = connection};
        LoginVerdict verdict;
        RunSystem(call, connection, &verdict);
        const bool accepted = verdict.code == 0;
        // A client that is online elsewhere has named the right password as well; a login that nobody could judge
        // is no guess.
        if (accepted || verdict.code == kAlreadyOnline)
            login->Succeeded();
        else if (verdict.refusal.empty())
            login->Failed();
        if (accepted)
            connection.SetUser(ToUtf8(AsAnsi(message.text)));
        SendAll(connection.Fd(), EncodeMessage(message));
        if (accepted)
            return true;
        // The wait for the turn is not the caller's: the next login has its own time to come, from the end of this one.
        login.reset();
        socket.SetDeadline(SteadyNow() + kLoginDeadline);
    }
}

void TScreenServer::RequestLoop(Connection& connection) {
    SocketSource socket(connection.Fd());
    for (;;) {
        const std::int32_t flags = ReadFlags(socket);
        if ((flags & static_cast<std::int32_t>(WireFlag::Message)) == 0)
            continue;
        WireMessage message = ReadMessage(socket, flags, WireLimits::Serving());
        std::optional<RequestStream> upload;
        if (flags & static_cast<std::int32_t>(WireFlag::Stream))
            upload.emplace(socket, ReadStreamSize(socket));
        TRemoteModule* module = nullptr;
        {
            const std::scoped_lock lock(sync_);
            if (message.module < 0 || static_cast<std::size_t>(message.module) >= modules_.size())
                throw EWireError("an unknown module");
            module = modules_[static_cast<std::size_t>(message.module)].second;
        }
        RemoteCall call{.message = message, .connection = connection, .upload = upload ? &*upload : nullptr};
        bool handled = false;
        try {
            handled = module ? module->DoFunction(call) : RunSystem(call, connection);
        } catch (const EWireError&) {
            throw;
        } catch (const ESocketError&) {
            throw;
        } catch (const std::exception&) {
            handled = false; // a function's own failure answers as not handled
        }
        if (upload)
            upload->Drain();
        if (!handled) {
            SendAll(connection.Fd(), EncodeNotHandled());
            continue;
        }
        SendAll(connection.Fd(),
                EncodeMessage(message, call.download ? std::optional(call.downloadSize) : std::nullopt));
        if (call.download) {
            // The announced size is sent whole: a file that shrank meanwhile is padded, one that grew is cut.
            Bytes block;
            std::int64_t left = call.downloadSize;
            while (left > 0) {
                block.resize(static_cast<std::size_t>(std::min<std::int64_t>(left, kStreamBlockSize)));
                std::size_t got = call.download->Read(block);
                if (got == 0) {
                    std::fill(block.begin(), block.end(), '\0');
                    got = block.size();
                }
                SendAll(connection.Fd(), BytesView(block.data(), got));
                left -= static_cast<std::int64_t>(got);
            }
        }
    }
}

bool TScreenServer::RunSystem(RemoteCall& call, Connection& connection, LoginVerdict* verdict) {
    WireMessage& message = call.message;
    switch (static_cast<SystemFunction>(message.function)) {
    case SystemFunction::FindModule: {
        const std::string name = ToUtf8(AsAnsi(message.text));
        int id = -1;
        {
            const std::scoped_lock lock(sync_);
            for (std::size_t i = 0; i < modules_.size(); ++i) {
                if (SameText(modules_[i].first, name))
                    id = static_cast<int>(i);
            }
        }
        message.text.clear();
        message.integers = {id};
        return true;
    }
    case SystemFunction::Subscribe:
    case SystemFunction::Unsubscribe: {
        // A client changes only its own subscriptions.
        if (message.Integer(0) != connection.id)
            return false;
        const std::scoped_lock lock(sync_);
        if (connection.events) {
            const int module = static_cast<int>(message.Integer(1));
            if (message.function == static_cast<int>(SystemFunction::Subscribe))
                connection.events->modules.insert(module);
            else
                connection.events->modules.erase(module);
        }
        return false;
    }
    case SystemFunction::Login: {
        if (!authentication_)
            return false;
        const std::vector<std::string> items = ParseCommaText(ToUtf8(AsAnsi(message.text)));
        const std::string user = !items.empty() ? items[0] : std::string();
        const std::string password = items.size() > 1 ? items[1] : std::string();
        LoginVerdict judged = authentication_(user, password, (message.Integer(0) & 0x7F) != 0);
        message.ClearParts();
        message.integers = {judged.code};
        message.text = std::string(AsBytes(ToAnsi(judged.refusal.empty() ? user : judged.refusal)));
        if (verdict)
            *verdict = std::move(judged);
        return true;
    }
    }
    return false;
}

void TScreenServer::ServeEvents(FileDescriptor socket, std::string peer, AdmissionTicket admission) {
    SetThreadName("cs-event");
    // The place is given up on every way out before the socket closes, which its eviction shuts down.
    admission.OnEvicted([fd = socket.Get()] { ::shutdown(fd, SHUT_RDWR); });
    // A client that never names its connection does not keep the server from closing.
    const timeval patience{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::int32_t id = 0;
    try {
        SocketSource source(socket.Get());
        id = ReadFlags(source);
    } catch (...) {
        admission.Release();
        throw;
    }
    // The id pairs the event connection with its request connection, so it is guarded like a password: a caller that
    // named a wrong one waits, as after a wrong password, before its address may name the next.
    std::optional<LoginThrottle::Attempt> pairing = ArriveForLogin(peer);
    if (!pairing || !pairing->Await([this] {
            const std::scoped_lock lock(sync_);
            return closing_;
        })) {
        admission.Release();
        return;
    }
    auto events = std::make_shared<EventConnection>(std::move(socket));
    std::shared_ptr<Connection> owner;
    {
        const std::scoped_lock lock(sync_);
        // Only the machine of the request connection may attach, and only once.
        const auto found =
            std::ranges::find_if(connections_, [&](const auto& connection) { return connection->id == id; });
        if (closing_ || found == connections_.end() || (*found)->events || (*found)->Peer() != peer) {
            if (!closing_)
                pairing->Failed();
            admission.Release();
            return;
        }
        owner = *found;
        owner->events = events;
    }
    // A right id is no right password: it ends the turn without a verdict, so that the address's failures stay. Any
    // caller learns an id of its own from the greeting, before it logs in.
    pairing.reset();
    admission.Release();
    try {
        SendAll(events->Fd(), "Ready.\r\n");
        while (const std::optional<Bytes> event = events->Next())
            SendAll(events->Fd(), *event);
    } catch (const std::exception&) {
        // The client went.
    }
    const std::scoped_lock lock(sync_);
    if (owner->events == events)
        owner->events.reset();
}

} // namespace qx5
