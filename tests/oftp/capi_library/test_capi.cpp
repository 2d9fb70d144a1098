// A CAPI 2.0 library for tests, in the Linux binding: the applications of one process share a small ISDN network of
// its own. A call placed on any controller is offered to every application that listens (on a controller with a
// B channel free); the first that accepts gets it, and from then on the two ends exchange messages as two
// controllers on either side of a real network would. Data travel at once, within the receiver's window of
// unanswered DATA_B3 indications; beyond it the network carries an X.25 window of packets, which it confirms at once,
// and the rest is confirmed as the window moves on to it, so that a sender waits for its confirmations as it would
// on a line.
//
// Each application's messages wait in a queue of its own, which it empties without taking the network's lock; a
// thread that waits is woken only when its queue fills from empty, as a controller's interrupt would.
//
// Written from the standard alone, apart from the program's own CAPI layer: it shares no code with it, so that the
// two do not share a misreading either.
//
// Besides the seven entry points, tests steer it through the functions named `qx5_test_capi_*`.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/time.h>
#include <thread>
#include <utility>
#include <vector>

static_assert(std::endian::native == std::endian::little, "CAPI messages are little-endian, and so is this library");

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kOk = 0;
constexpr unsigned kNotInstalled = 0x1009;
constexpr unsigned kIllegalAppl = 0x1101;
constexpr unsigned kIllegalMessage = 0x1102;
constexpr unsigned kQueueFull = 0x1103;
constexpr unsigned kQueueEmpty = 0x1104;
constexpr unsigned kIllegalController = 0x2002;
constexpr unsigned kDataLengthNotSupported = 0x300C;

constexpr std::uint8_t REQ = 0x80, CONF = 0x81, IND = 0x82, RESP = 0x83;
constexpr std::uint8_t CONNECT = 0x02, CONNECT_ACTIVE = 0x03, DISCONNECT = 0x04, LISTEN = 0x05, INFO = 0x08,
                       CONNECT_B3 = 0x82, CONNECT_B3_ACTIVE = 0x83, DISCONNECT_B3 = 0x84, DATA_B3 = 0x86,
                       RESET_B3 = 0x87;

// Q.850 causes as CAPI reports them.
constexpr std::uint16_t kNormalClearing = 0x3490;
constexpr std::uint16_t kUserBusy = 0x3491;
constexpr std::uint16_t kCallRejected = 0x3495;
constexpr std::uint16_t kUnallocatedNumber = 0x3481;
constexpr std::uint16_t kNoChannel = 0x34A2;
constexpr std::uint16_t kNonSelectedUser = 0x349A;

/// Little-endian fields, read from a message.
struct In {
    const std::uint8_t* p;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    // Inlined, so that each field's width is known where it is read.
    [[gnu::always_inline]] std::uint32_t Get(int bytes) {
        if (at + bytes > size) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        std::memcpy(&v, p + at, std::size_t(bytes)); // the messages are little-endian, as this machine is
        at += bytes;
        return v;
    }
    std::uint64_t Get64() {
        const std::uint64_t low = Get(4);
        return low | std::uint64_t(Get(4)) << 32;
    }
    Bytes Struct() {
        std::size_t length = Get(1);
        if (length == 0xFF)
            length = Get(2);
        if (!ok || at + length > size) {
            ok = false;
            return {};
        }
        Bytes b(p + at, p + at + length);
        at += length;
        return b;
    }
};

/// One message as the library keeps it. The short ones, which data messages and their confirmations are, stay in
/// place, so that moving them from one queue to the next allocates nothing. One fills a cache line of its own: the
/// network writes the next slot of an inbox while the application reads the one before.
class alignas(64) Message {
public:
    void Append(std::uint8_t byte) {
        if (!spilled_ && size_ < kInPlace) {
            inPlace_[size_++] = byte;
            return;
        }
        if (!spilled_) {
            heap_.assign(inPlace_.begin(), inPlace_.begin() + size_);
            spilled_ = true;
        }
        heap_.push_back(byte);
        ++size_;
    }
    void Append(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            Append(bytes[i]);
    }
    /// `value` in `bytes` bytes, little-endian.
    [[gnu::always_inline]] void AppendNumber(std::uint64_t value, int bytes) {
        if (!spilled_ && size_ + bytes <= kInPlace) {
            std::memcpy(inPlace_.data() + size_, &value, std::size_t(bytes));
            size_ += bytes;
            return;
        }
        for (int i = 0; i < bytes; ++i)
            Append(std::uint8_t(value >> (8 * i)));
    }
    std::uint8_t* data() { return spilled_ ? heap_.data() : inPlace_.data(); }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kInPlace = 32;  ///< a DATA_B3_IND with its 64-bit address is 30 bytes
    std::array<std::uint8_t, kInPlace> inPlace_; ///< only its first `size_` bytes are ever read
    Bytes heap_;
    std::uint32_t size_ = 0;
    bool spilled_ = false;
};
static_assert(sizeof(Message) == 64);

/// A message being written: the header first, its length set at the end.
struct Out {
    Message m;
    Out(unsigned appl, std::uint8_t command, std::uint8_t sub, std::uint16_t number) {
        Put(0, 2);
        Put(appl, 2);
        Put(command, 1);
        Put(sub, 1);
        Put(number, 2);
    }
    [[gnu::always_inline]] Out& Put(std::uint64_t v, int bytes) {
        m.AppendNumber(v, bytes);
        return *this;
    }
    Out& Struct(const Bytes& s) {
        m.Append(std::uint8_t(s.size()));
        m.Append(s.data(), s.size());
        return *this;
    }
    Message Done() {
        m.data()[0] = std::uint8_t(m.size());
        m.data()[1] = std::uint8_t(m.size() >> 8);
        return std::move(m);
    }
};

struct Call;

/// The packets that the network carries towards an application that has its window of indications unanswered:
/// the X.25 window that the call's facilities agree (7). Their senders have them confirmed at once; what comes
/// beyond is confirmed once the window has moved on to it.
constexpr std::size_t kOnTheWay = 7;

/// The messages waiting for one application, in a ring that the network fills and the application empties without
/// a lock: the network fills it under its own lock, so there is one writer at a time, and one thread at a time
/// fetches for an application. Should the ring be full, the rest wait behind it in a list of their own.
///
/// The two ends of a call run on two cores, and each message crosses from one to the other: what the network writes
/// and what the application writes lie on cache lines of their own, and each side keeps its last sight of the
/// other's count, so that a message moves the lines it must (its slot, the count that shows it) and no others.
struct Inbox {
    static constexpr std::size_t kRing = 256;

    std::array<Message, kRing> ring;
    /// The network's side.
    struct alignas(64) Writer {
        std::atomic<std::size_t> tail = 0; ///< messages put in so far
        std::size_t headSeen = 0;          ///< the application's count as the network last read it
    } writer;
    /// The application's side.
    struct alignas(64) Reader {
        std::atomic<std::size_t> head = 0; ///< messages taken so far
        std::size_t tailSeen = 0;          ///< the network's count as the application last read it
        Message current;                   ///< what the last get_message handed out
    } reader;
    /// Set only while the ring is full, or emptying what spilled over; read by both sides.
    alignas(64) std::atomic<bool> overflowing = false;
    std::atomic<bool> ended = false;
    std::mutex overflowMutex;
    std::deque<Message> overflow;

    /// A thread that waits sleeps here, once it has said so in `sleeping` and still found nothing.
    alignas(64) std::atomic<bool> sleeping = false;
    std::mutex sleepMutex;
    std::condition_variable arrived;

    /// Whether a thread sleeps on the inbox and needs a wake.
    bool Add(Message&& message) {
        const std::size_t at = writer.tail.load(std::memory_order_relaxed);
        if (at - writer.headSeen >= kRing)
            writer.headSeen = reader.head.load(std::memory_order_acquire);
        if (!overflowing.load(std::memory_order_acquire) && at - writer.headSeen < kRing) {
            ring[at % kRing] = std::move(message);
            writer.tail.store(at + 1, std::memory_order_seq_cst);
        } else {
            const std::lock_guard lock(overflowMutex);
            overflow.push_back(std::move(message));
            overflowing.store(true, std::memory_order_seq_cst);
        }
        // Seen after the message went in (both seq_cst): a reader that has not yet said that it sleeps will find the
        // message when it looks again. The flag is read first, so that its line stays shared while nobody sleeps.
        return sleeping.load(std::memory_order_seq_cst) && sleeping.exchange(false, std::memory_order_seq_cst);
    }
    void End() { ended = true; }
    bool Empty() {
        if (reader.head.load(std::memory_order_relaxed) != reader.tailSeen)
            return false;
        reader.tailSeen = writer.tail.load(std::memory_order_seq_cst);
        return reader.head.load(std::memory_order_relaxed) == reader.tailSeen &&
               !overflowing.load(std::memory_order_seq_cst);
    }
    /// The next message, or null when none waits.
    Message* Take() {
        const std::size_t at = reader.head.load(std::memory_order_relaxed);
        if (at == reader.tailSeen)
            reader.tailSeen = writer.tail.load(std::memory_order_acquire);
        if (at != reader.tailSeen) {
            reader.current = std::move(ring[at % kRing]);
            reader.head.store(at + 1, std::memory_order_release);
        } else {
            // The ring is empty: what overflowed is all that is left, and newer than anything the ring held.
            if (!overflowing.load(std::memory_order_acquire))
                return nullptr;
            const std::lock_guard lock(overflowMutex);
            reader.current = std::move(overflow.front());
            overflow.pop_front();
            if (overflow.empty())
                overflowing.store(false, std::memory_order_release);
        }
        return &reader.current;
    }
    /// The messages not yet fetched (for the tests, under the network's lock).
    unsigned Waiting() {
        const std::lock_guard lock(overflowMutex);
        return unsigned(writer.tail.load() - reader.head.load() + overflow.size());
    }
    /// Waits for a message, or for the end of the application; false after `timeout` without either.
    bool Wait(const std::optional<std::chrono::microseconds>& timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::microseconds(0));
        std::unique_lock lock(sleepMutex);
        // The first message for a sleeper takes the flag down as it wakes it: the flag goes up again before each
        // look, so that a wake that finds nothing new still leaves the next message a sleeper to wake.
        for (;;) {
            sleeping.store(true, std::memory_order_seq_cst);
            if (ended || !Empty())
                break;
            if (!timeout) {
                this->arrived.wait(lock);
            } else if (this->arrived.wait_until(lock, deadline) == std::cv_status::timeout) {
                sleeping.store(false, std::memory_order_relaxed);
                return ended || !Empty();
            }
        }
        sleeping.store(false, std::memory_order_relaxed);
        return true;
    }
    /// Wakes the thread that sleeps here; the lock makes sure that it is asleep or has yet to look.
    void Wake() {
        { const std::lock_guard lock(sleepMutex); }
        arrived.notify_all();
    }
};

/// The inboxes by application, for the entry points that need nothing else of the network.
class Inboxes {
public:
    std::shared_ptr<Inbox> Find(unsigned appl) {
        const std::lock_guard lock(mutex_);
        const auto found = inboxes_.find(appl);
        return found == inboxes_.end() ? nullptr : found->second;
    }
    void Add(unsigned appl, std::shared_ptr<Inbox> inbox) {
        const std::lock_guard lock(mutex_);
        inboxes_[appl] = std::move(inbox);
    }
    void Remove(unsigned appl) {
        const std::lock_guard lock(mutex_);
        inboxes_.erase(appl);
    }

private:
    std::mutex mutex_;
    std::map<unsigned, std::shared_ptr<Inbox>> inboxes_;
};

struct Application {
    unsigned id = 0;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    unsigned maxBlocks = 7;
    unsigned maxLength = 2048;
    std::uint32_t listenController = 0;
    std::uint32_t cipMask = 0;
    unsigned failPuts = 0;
    std::uint16_t number = 0x4000; ///< message numbers of indications
    unsigned unconfirmedData = 0;
    /// Data of indications of a connection that has ended, not yet answered: it stays where the application reads it
    /// until the application answers or is released, as a controller's buffers do.
    std::vector<Bytes> endedUnanswered;
};

/// One side of a call: the application, its connection ids, and its window of data indications.
struct End {
    unsigned appl = 0;
    std::uint32_t plci = 0;
    unsigned controller = 0;
    bool channel = false;
    bool b3 = false;
    unsigned unanswered = 0;
    std::uint16_t nextHandle = 0;
    /// Data of indications not yet answered, by their handles: a window's worth at most. The bytes stay where they
    /// are while the entries move.
    std::vector<std::pair<std::uint16_t, Bytes>> held;
    struct Pending {
        Bytes data;
        std::uint16_t flags;
        std::uint16_t senderHandle;
        std::uint16_t senderNumber;
        bool confirmed = false;
    };
    /// Data for this end beyond its window: on their way, as the X.25 window of the call lets them.
    std::deque<Pending> pending;

    std::uint32_t Ncci() const { return plci | 0x10000; }
};

struct Call {
    End caller;
    std::list<End> offered;
    std::optional<End> callee;
    Bytes called, calling;
    std::uint16_t cip = 0;
};

/// The network's lock. The two ends of a call take it in turns for a few hundred nanoseconds at a time: a thread
/// that finds it taken spins a little before it sleeps, as the holder is about to let go.
class NetworkMutex {
public:
    void lock() {
        for (int i = 0; i < kSpins; ++i) {
            if (mutex_.try_lock())
                return;
            __builtin_ia32_pause();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static constexpr int kSpins = 200;
    std::mutex mutex_;
};

struct Network {
    NetworkMutex mutex;
    /// The applications to wake once the mutex is let go, so that they do not wake into a held lock.
    std::vector<std::shared_ptr<Inbox>> toWake;
    Inboxes inboxes;
    bool configured = false;
    unsigned controllers = 1;
    unsigned channels = 2;
    bool v42bis = true;
    std::map<unsigned, Application> apps;
    std::list<std::unique_ptr<Call>> calls;
    std::map<unsigned, unsigned> busy; ///< channels taken per controller
    unsigned nextAppl = 1;
    unsigned nextPlci = 1;

    void Configure() {
        if (configured)
            return;
        configured = true;
        if (const char* c = std::getenv("QX5_TEST_CAPI_CONTROLLERS"))
            controllers = unsigned(std::atoi(c));
        if (const char* c = std::getenv("QX5_TEST_CAPI_CHANNELS"))
            channels = unsigned(std::atoi(c));
    }

    /// Buffers for the data of DATA_B3, used again once their data have been answered or confirmed.
    std::vector<Bytes> spareData;

    Bytes DataBuffer(const std::uint8_t* data, std::size_t size) {
        Bytes buffer;
        if (!spareData.empty()) {
            buffer = std::move(spareData.back());
            spareData.pop_back();
        }
        buffer.assign(data, data + size);
        return buffer;
    }
    void Spare(Bytes buffer) { spareData.push_back(std::move(buffer)); }

    void Send(unsigned appl, Message&& message) {
        auto app = apps.find(appl);
        if (app == apps.end())
            return;
        // A waiter sleeps only on an empty inbox: the messages behind the first reach it without a wake of their own.
        if (app->second.inbox->Add(std::move(message)))
            Wake(app->second);
    }
    void Wake(const Application& app) {
        if (std::ranges::find(toWake, app.inbox) == toWake.end())
            toWake.push_back(app.inbox);
    }
    void Close(Application& app) {
        app.inbox->End();
        Wake(app);
        inboxes.Remove(app.id);
    }
    std::uint16_t Number(unsigned appl) {
        auto& app = apps[appl];
        app.number = app.number >= 0x7FFF ? 0x4000 : app.number + 1;
        return app.number;
    }
    Out Ind(unsigned appl, std::uint8_t command) { return Out(appl, command, IND, Number(appl)); }

    bool TakeChannel(End& end) {
        if (busy[end.controller] >= channels)
            return false;
        ++busy[end.controller];
        end.channel = true;
        return true;
    }
    void FreeChannel(End& end) {
        if (end.channel)
            --busy[end.controller];
        end.channel = false;
    }

    /// The call and the end of it that `id` (a PLCI or an NCCI) names for `appl`.
    std::pair<Call*, End*> Find(unsigned appl, std::uint32_t id) {
        const std::uint32_t plci = id & 0xFFFF;
        for (auto& call : calls) {
            auto match = [&](End& e) { return e.appl == appl && e.plci == plci; };
            if (match(call->caller))
                return {call.get(), &call->caller};
            if (call->callee && match(*call->callee))
                return {call.get(), &*call->callee};
            for (auto& e : call->offered)
                if (match(e))
                    return {call.get(), &e};
        }
        return {nullptr, nullptr};
    }
    End* Peer(Call& call, End& end) {
        if (&end == &call.caller)
            return call.callee ? &*call.callee : nullptr;
        return &end == (call.callee ? &*call.callee : nullptr) ? &call.caller : nullptr;
    }

    void EndB3(End& end, std::uint16_t reason) {
        if (!end.b3)
            return;
        end.b3 = false;
        if (const auto app = apps.find(end.appl); app != apps.end())
            for (auto& [handle, data] : end.held)
                app->second.endedUnanswered.push_back(std::move(data));
        end.held.clear();
        end.pending.clear();
        end.unanswered = 0;
        Send(end.appl, Ind(end.appl, DISCONNECT_B3).Put(end.Ncci(), 4).Put(reason, 2).Struct({}).Done());
    }
    void Hangup(End& end, std::uint16_t reason) {
        EndB3(end, 0);
        FreeChannel(end);
        Send(end.appl, Ind(end.appl, DISCONNECT).Put(end.plci, 4).Put(reason, 2).Done());
        end.appl = 0; // answered or not, the end is gone
    }
    void Forget(Call* call) {
        calls.remove_if([&](const std::unique_ptr<Call>& c) { return c.get() == call; });
    }
    void Drop(Call& call) {
        if (call.caller.appl == 0 && (!call.callee || call.callee->appl == 0) && call.offered.empty())
            Forget(&call);
    }

    void Deliver(End& to, End& from, End::Pending data) {
        const std::uint16_t handle = ++to.nextHandle;
        const Bytes& held = to.held.emplace_back(handle, std::move(data.data)).second;
        ++to.unanswered;
        Send(to.appl, Ind(to.appl, DATA_B3)
                          .Put(to.Ncci(), 4)
                          .Put(0, 4)
                          .Put(held.size(), 2)
                          .Put(handle, 2)
                          .Put(data.flags, 2)
                          .Put(reinterpret_cast<std::uintptr_t>(held.data()), 8)
                          .Done());
        OnItsWay(from, data);
    }
    /// The packet waits for the receiver's window; within the X.25 window it is on its way, and its sender hears so
    /// at once.
    void Queue(End& to, End& from, End::Pending data) {
        if (to.pending.size() < kOnTheWay)
            OnItsWay(from, data);
        to.pending.push_back(std::move(data));
    }
    void OnItsWay(End& from, End::Pending& data) {
        if (data.confirmed)
            return;
        Send(from.appl, Confirmation(from, data));
        Unconfirmed(from);
        data.confirmed = true;
    }
    Message Confirmation(const End& from, const End::Pending& data) {
        return Out(from.appl, DATA_B3, CONF, data.senderNumber)
            .Put(from.Ncci(), 4)
            .Put(data.senderHandle, 2)
            .Put(0, 2)
            .Done();
    }
    void Unconfirmed(const End& from) {
        if (const auto app = apps.find(from.appl); app != apps.end() && app->second.unconfirmedData > 0)
            --app->second.unconfirmedData;
    }

    unsigned Put(unsigned appl, const std::uint8_t* m);
    void ConnectReq(Application& app, std::uint16_t number, In& in);
    void ConnectResp(Application& app, In& in);
};

Network& Net() {
    static Network network;
    return network;
}

/// The inbox of `appl` for the fetching thread: each thread keeps the one it looked up last, so that fetching and
/// waiting need none of the network's locks. The cache is not thread-local storage of this library: a library that is
/// loaded and closed again would leave a stale entry in the threads' TLS, which LeakSanitizer walks at the end. The
/// threads' entries are spread over stripes of their own, each with its lock on a cache line of its own, so that the
/// two ends of a call do not take one lock in turns for every message.
Inbox* InboxOf(unsigned appl) {
    struct Cached {
        unsigned appl = 0;
        std::shared_ptr<Inbox> inbox;
    };
    struct alignas(64) Stripe {
        std::mutex mutex;
        std::map<std::thread::id, Cached> caches;
    };
    static constexpr std::size_t kStripes = 64;
    static const auto stripes = std::make_unique<std::array<Stripe, kStripes>>();
    const std::thread::id self = std::this_thread::get_id();
    Stripe& stripe = (*stripes)[std::hash<std::thread::id>()(self) % kStripes];
    const std::lock_guard lock(stripe.mutex);
    Cached& cached = stripe.caches[self];
    if (appl != cached.appl || !cached.inbox) {
        cached.inbox = Net().inboxes.Find(appl);
        cached.appl = appl;
    }
    return cached.inbox.get();
}

/// The network's lock for one entry point; wakes the applications it got messages for after letting go of it.
class Locked {
public:
    Locked() : net_(Net()), lock_(net_.mutex) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() {
        // Most entries wake nobody: the list is then left unwritten, so that its line stays where it is.
        std::vector<std::shared_ptr<Inbox>> wake;
        if (!net_.toWake.empty())
            wake.swap(net_.toWake);
        lock_.unlock();
        for (const auto& inbox : wake)
            inbox->Wake();
    }
    Network& operator*() const { return net_; }
    Network* operator->() const { return &net_; }

private:
    Network& net_;
    std::unique_lock<NetworkMutex> lock_;
};

void Network::ConnectReq(Application& app, std::uint16_t number, In& in) {
    const unsigned controller = in.Get(4) & 0x7F;
    auto call = std::make_unique<Call>();
    call->cip = std::uint16_t(in.Get(2));
    call->called = in.Struct();
    call->calling = in.Struct();
    call->caller = {.appl = app.id, .plci = (nextPlci++ % 0xFF + 1) << 8 | controller, .controller = controller};
    Send(app.id, Out(app.id, CONNECT, CONF, number).Put(call->caller.plci, 4).Put(0, 2).Done());
    if (!TakeChannel(call->caller)) {
        Hangup(call->caller, kNoChannel);
        return;
    }
    // The calling number as the network shows it: type, presentation and screening, the digits.
    Bytes calling{0x00, 0x80};
    if (call->calling.size() > 2)
        calling.insert(calling.end(), call->calling.begin() + 2, call->calling.end());
    for (auto& [id, listener] : apps) {
        if (id == app.id || !listener.listenController || !(listener.cipMask & (1u << call->cip)))
            continue;
        if (busy[listener.listenController] >= channels)
            continue;
        End offer{.appl = id,
                  .plci = (nextPlci++ % 0xFF + 1) << 8 | listener.listenController,
                  .controller = listener.listenController};
        Send(id, Ind(id, CONNECT)
                     .Put(offer.plci, 4)
                     .Put(call->cip, 2)
                     .Struct(call->called)
                     .Struct(calling)
                     .Struct({})
                     .Struct({})
                     .Struct({})
                     .Struct({})
                     .Struct({})
                     .Struct({})
                     .Done());
        call->offered.push_back(offer);
    }
    if (call->offered.empty())
        Hangup(call->caller, kUnallocatedNumber);
    else
        calls.push_back(std::move(call));
}

void Network::ConnectResp(Application& app, In& in) {
    const std::uint32_t plci = in.Get(4);
    const std::uint16_t reject = std::uint16_t(in.Get(2));
    auto [call, end] = Find(app.id, plci);
    if (!call || end == &call->caller || call->callee)
        return;
    End offer = *end;
    call->offered.remove_if([&](const End& e) { return &e == end; });
    if (reject == 0 && TakeChannel(offer)) {
        call->callee = offer;
        for (auto& other : call->offered)
            Hangup(other, kNonSelectedUser);
        call->offered.clear();
        for (End* e : {&call->caller, &*call->callee})
            Send(e->appl, Ind(e->appl, CONNECT_ACTIVE).Put(e->plci, 4).Struct({}).Struct({}).Struct({}).Done());
        return;
    }
    if (reject != 1) {
        // Refused outright: the caller hears why, whoever else was offered the call.
        for (auto& other : call->offered)
            Hangup(other, kNonSelectedUser);
        call->offered.clear();
    }
    Hangup(offer, 0);
    if (call->offered.empty() && !call->callee)
        Hangup(call->caller, reject == 1 ? kUnallocatedNumber : reject == 3 ? kUserBusy : kCallRejected);
    Drop(*call);
}

unsigned Network::Put(unsigned appl, const std::uint8_t* m) {
    auto found = apps.find(appl);
    if (found == apps.end())
        return kIllegalAppl;
    Application& app = found->second;
    const std::size_t length = m[0] | m[1] << 8;
    if (length < 8)
        return kIllegalMessage;
    if (app.failPuts > 0) {
        --app.failPuts;
        return kQueueFull;
    }
    In in{m, length, 8};
    const std::uint8_t command = m[4], sub = m[5];
    const std::uint16_t number = std::uint16_t(m[6] | m[7] << 8);
    if (sub == REQ && command == LISTEN) {
        const std::uint32_t controller = in.Get(4) & 0x7F;
        in.Get(4);
        const std::uint32_t mask = in.Get(4);
        const bool known = controller >= 1 && controller <= controllers;
        if (known) {
            app.listenController = mask ? controller : 0;
            app.cipMask = mask;
        }
        Send(appl, Out(appl, LISTEN, CONF, number).Put(controller, 4).Put(known ? 0 : kIllegalController, 2).Done());
        return kOk;
    }
    if (sub == REQ && command == CONNECT) {
        ConnectReq(app, number, in);
        return kOk;
    }
    if (sub == RESP && command == CONNECT) {
        ConnectResp(app, in);
        return kOk;
    }
    const std::uint32_t id = in.Get(4);
    auto [call, end] = Find(appl, id);
    if (sub == RESP) {
        if (call && command == DATA_B3) {
            const std::uint16_t handle = std::uint16_t(in.Get(2));
            const auto answered = std::ranges::find(end->held, handle, &std::pair<std::uint16_t, Bytes>::first);
            if (answered != end->held.end()) {
                Spare(std::move(answered->second));
                end->held.erase(answered);
                if (end->unanswered > 0)
                    --end->unanswered;
            }
            End* from = Peer(*call, *end);
            if (from && !end->pending.empty() && end->unanswered < apps[end->appl].maxBlocks) {
                End::Pending next = std::move(end->pending.front());
                end->pending.pop_front();
                Deliver(*end, *from, std::move(next));
                // The X.25 window has moved on by one packet: the one that entered it is on its way now.
                if (end->pending.size() >= kOnTheWay)
                    OnItsWay(*from, end->pending[kOnTheWay - 1]);
            }
        }
        return kOk; // the other responses only close what their indication opened
    }
    if (sub != REQ)
        return kIllegalMessage;
    auto conf = [&](std::uint32_t ident, unsigned info) {
        Send(appl, Out(appl, command, CONF, number).Put(ident, 4).Put(info, 2).Done());
    };
    if (!call) {
        conf(id, kIllegalController);
        return kOk;
    }
    End* peer = Peer(*call, *end);
    switch (command) {
    case DISCONNECT:
        conf(end->plci, 0);
        if (peer && peer->appl)
            Hangup(*peer, kNormalClearing);
        if (!call->callee)
            for (auto& other : call->offered)
                Hangup(other, kNormalClearing);
        call->offered.clear();
        Hangup(*end, 0);
        Drop(*call);
        return kOk;
    case CONNECT_B3: {
        const Bytes ncpi = in.Struct();
        conf(end->Ncci(), peer ? 0 : 0x2001);
        if (peer)
            Send(peer->appl, Ind(peer->appl, CONNECT_B3).Put(peer->Ncci(), 4).Struct(ncpi).Done());
        return kOk;
    }
    case DISCONNECT_B3:
        conf(end->Ncci(), 0);
        if (peer)
            EndB3(*peer, 0);
        EndB3(*end, 0);
        return kOk;
    case DATA_B3: {
        const std::uint32_t address32 = in.Get(4);
        const std::uint16_t size = std::uint16_t(in.Get(2));
        const std::uint16_t handle = std::uint16_t(in.Get(2));
        const std::uint16_t flags = std::uint16_t(in.Get(2));
        const std::uint64_t address = length >= 30 ? in.Get64() : address32;
        if (!in.ok)
            return kIllegalMessage;
        if (size > app.maxLength) {
            Send(appl, Out(appl, DATA_B3, CONF, number)
                           .Put(end->Ncci(), 4)
                           .Put(handle, 2)
                           .Put(kDataLengthNotSupported, 2)
                           .Done());
            return kOk;
        }
        if (app.unconfirmedData >= app.maxBlocks)
            return kQueueFull;
        if (!peer || !peer->b3 || !end->b3) {
            Send(appl, Out(appl, DATA_B3, CONF, number).Put(end->Ncci(), 4).Put(handle, 2).Put(0x2001, 2).Done());
            return kOk;
        }
        ++app.unconfirmedData;
        const auto* data = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
        End::Pending item{DataBuffer(data, size), flags, handle, number};
        if (peer->unanswered < apps[peer->appl].maxBlocks && peer->pending.empty())
            Deliver(*peer, *end, std::move(item));
        else
            Queue(*peer, *end, std::move(item));
        return kOk;
    }
    default: conf(id, 0x1102); return kOk;
    }
}

/// CONNECT_B3_RESP: the logical connection is up on both sides, or refused.
void ConnectB3Resp(Network& net, unsigned appl, const std::uint8_t* m) {
    In in{m, std::size_t(m[0] | m[1] << 8), 8};
    const std::uint32_t ncci = in.Get(4);
    const std::uint16_t reject = std::uint16_t(in.Get(2));
    const Bytes ncpi = in.Struct();
    auto [call, end] = net.Find(appl, ncci);
    End* peer = call ? net.Peer(*call, *end) : nullptr;
    if (!peer)
        return;
    if (reject != 0) {
        peer->b3 = true;
        net.EndB3(*peer, 0);
        return;
    }
    end->b3 = peer->b3 = true;
    net.Send(end->appl, net.Ind(end->appl, CONNECT_B3_ACTIVE).Put(end->Ncci(), 4).Struct({}).Done());
    net.Send(peer->appl, net.Ind(peer->appl, CONNECT_B3_ACTIVE).Put(peer->Ncci(), 4).Struct(ncpi).Done());
}

} // namespace

extern "C" {

unsigned capi20_isinstalled() {
    Locked locked;
    auto& net = *locked;
    net.Configure();
    return net.controllers > 0 ? kOk : kNotInstalled;
}

unsigned capi20_register(unsigned maxLogicalConnections, unsigned maxBDataBlocks, unsigned maxBDataLength,
                         unsigned* applId) {
    Locked locked;
    auto& net = *locked;
    net.Configure();
    if (net.controllers == 0)
        return kNotInstalled;
    if (maxLogicalConnections == 0 || maxBDataBlocks == 0 || maxBDataLength == 0)
        return 0x1005;
    const unsigned id = net.nextAppl++;
    auto& app = net.apps[id] = {.id = id, .maxBlocks = std::min(maxBDataBlocks, 7u), .maxLength = maxBDataLength};
    net.inboxes.Add(id, app.inbox);
    *applId = id;
    return kOk;
}

unsigned capi20_release(unsigned applId) {
    Locked locked;
    auto& net = *locked;
    if (!net.apps.count(applId))
        return kIllegalAppl;
    for (auto& call : net.calls) {
        for (End* e : {&call->caller, call->callee ? &*call->callee : nullptr}) {
            if (!e || e->appl != applId)
                continue;
            if (End* peer = net.Peer(*call, *e); peer && peer->appl)
                net.Hangup(*peer, kNormalClearing);
            net.FreeChannel(*e);
            e->appl = 0;
        }
        call->offered.remove_if([&](const End& e) { return e.appl == applId; });
    }
    std::erase_if(net.calls, [](const std::unique_ptr<Call>& c) {
        return c->caller.appl == 0 && (!c->callee || c->callee->appl == 0) && c->offered.empty();
    });
    net.Close(net.apps[applId]);
    net.apps.erase(applId);
    return kOk;
}

unsigned capi20_put_message(unsigned applId, unsigned char* message) {
    Locked locked;
    auto& net = *locked;
    if (message[4] == CONNECT_B3 && message[5] == RESP) {
        if (!net.apps.count(applId))
            return kIllegalAppl;
        ConnectB3Resp(net, applId, message);
        return kOk;
    }
    return net.Put(applId, message);
}

unsigned capi20_get_message(unsigned applId, unsigned char** message) {
    Inbox* inbox = InboxOf(applId);
    if (!inbox || inbox->ended)
        return kIllegalAppl;
    Message* next = inbox->Take();
    if (!next)
        return kQueueEmpty;
    *message = next->data();
    return kOk;
}

unsigned capi20_waitformessage(unsigned applId, struct timeval* timeout) {
    // The application may end while its thread waits here: the thread's look-up keeps its inbox alive.
    Inbox* inbox = InboxOf(applId);
    if (!inbox)
        return kIllegalAppl;
    if (!inbox->ended && !inbox->Empty())
        return kOk;
    // A wait of no time is a look, and leaves the inbox as it was: nobody sleeps on it who would need a wake.
    if (timeout && timeout->tv_sec == 0 && timeout->tv_usec == 0)
        return inbox->ended ? kIllegalAppl : kQueueEmpty;
    std::optional<std::chrono::microseconds> wait;
    if (timeout)
        wait = std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
    if (!inbox->Wait(wait))
        return kQueueEmpty;
    return inbox->ended ? kIllegalAppl : kOk;
}

unsigned capi20_get_profile(unsigned controller, unsigned char* profile) {
    Locked locked;
    auto& net = *locked;
    net.Configure();
    std::memset(profile, 0, 64);
    if (controller > net.controllers)
        return kIllegalController;
    profile[0] = std::uint8_t(net.controllers);
    if (controller == 0)
        return kOk;
    profile[2] = std::uint8_t(net.channels);
    profile[4] = 1;                   // internal controller
    profile[8] = 1;                   // B1: 64 kbit/s with HDLC framing
    profile[12] = 1;                  // B2: ISO 7776 (X.75 SLP)
    profile[13] = net.v42bis ? 1 : 0; // B2 protocol 8: the same with V.42bis
    profile[16] = 1 << 2;             // B3: ISO 8208
    return kOk;
}

/// Starts a new network: every application and call is forgotten.
void qx5_test_capi_configure(unsigned controllers, unsigned channels, int v42bis) {
    Locked locked;
    auto& net = *locked;
    net.configured = true;
    net.controllers = controllers;
    net.channels = channels;
    net.v42bis = v42bis != 0;
    for (auto& [id, app] : net.apps)
        net.Close(app);
    net.apps.clear();
    net.calls.clear();
    net.busy.clear();
}

/// Hands a message of the test's own to an application, as if its controller had sent it.
void qx5_test_capi_inject(unsigned applId, const unsigned char* message) {
    Locked locked;
    auto& net = *locked;
    const std::size_t length = message[0] | message[1] << 8;
    Message copy;
    copy.Append(message, length);
    net.Send(applId, std::move(copy));
}

/// The network resets the logical connection of the application's call: RESET_B3_IND to both ends.
void qx5_test_capi_reset_b3(unsigned applId) {
    Locked locked;
    auto& net = *locked;
    for (auto& call : net.calls)
        for (End* e : {&call->caller, call->callee ? &*call->callee : nullptr})
            if (e && e->appl == applId && e->b3)
                for (End* side : {e, net.Peer(*call, *e)})
                    if (side)
                        net.Send(side->appl, net.Ind(side->appl, RESET_B3).Put(side->Ncci(), 4).Struct({}).Done());
}

/// The next `count` puts of the application find the send queue full.
void qx5_test_capi_fill_send_queue(unsigned applId, unsigned count) {
    Locked locked;
    auto& net = *locked;
    if (auto app = net.apps.find(applId); app != net.apps.end())
        app->second.failPuts = count;
}

/// Messages waiting for the application.
unsigned qx5_test_capi_waiting(unsigned applId) {
    Locked locked;
    auto& net = *locked;
    auto app = net.apps.find(applId);
    if (app == net.apps.end())
        return 0;
    return app->second.inbox->Waiting();
}

} // extern "C"
