#pragma once

#include "common/events/event_data.h"
#include "oftp/capi/capi_messages.h"
#include "platform/system/capi_library.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace qx5::oftp {

/// CAPI result codes that the handle treats apart (COMMON-ISDN-API 2.0, part I, 6.2).
inline constexpr CapiResult kCapiSendQueueFull = 0x1103;
inline constexpr CapiResult kCapiReceiveQueueEmpty = 0x1104;
/// An application that CAPI does not know: one whose registration failed or has been released.
inline constexpr CapiResult kCapiIllegalApplication = 0x1101;
/// A message of illegal length, or one the reader could not take apart.
inline constexpr CapiResult kCapiIllegalMessage = 0x1102;
/// Out of resources: reported when a wait queue already holds all the messages it may.
inline constexpr CapiResult kCapiWaitQueueFull = 0x1108;

/// Messages waiting for their confirmation or for room to go out. Holds at most `kCapacity`.
class WaitQueue {
public:
    static constexpr std::size_t kCapacity = 260;

    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    bool full() const { return messages_.size() >= kCapacity; }
    /// False, leaving the queue as it was, when it is full.
    bool Append(CapiMessage message);
    bool PutInFront(CapiMessage message);
    std::optional<CapiMessage> TakeFirst();
    /// The request with this message number.
    std::optional<CapiMessage> TakeByNumber(std::uint16_t msgNr);
    /// Drops the requests of CONNECT, SELECT_B_PROTOCOL, CONNECT_B3 and DATA_B3.
    void DropRequests();

private:
    // Few wait at a time: a vector keeps its room, where a deque of messages this size would take and free a node
    // of its own for each.
    std::vector<CapiMessage> messages_;
};

/// What `Get_Message` fetched: the message, and for a confirmation the request it confirms (when known).
struct CapiReceived {
    std::optional<CapiMessage> msg;
    std::optional<CapiMessage> msgSend;
};

/// One application registration at CAPI: the messages of one connection, or of one listener. Used by one thread at a
/// time; only `WaitCapi` may run while another thread releases the registration, which ends the wait.
class CapiHandle {
public:
    /// Data blocks that may be on their way at once: the window of the registration.
    static constexpr int kDataWindow = 7;
    static constexpr unsigned kMaxB3DataLength = 130;

    /// Unregistered. The library is CAPI's (`CapiInfo().Library()`), null when there is none.
    explicit CapiHandle(const CapiLibrary* library);
    CapiHandle(const CapiHandle&) = delete;
    CapiHandle& operator=(const CapiHandle&) = delete;
    /// Releases a valid registration.
    ~CapiHandle();

    /// One logical connection, 7 data blocks of up to 130 bytes. Returns `isRegistered`.
    bool Register_Api(int controller);
    /// `isRegistered` stays true only when the release failed. Drops the queued requests.
    void Release_Api();

    /// A request or a response of call control. False when CAPI's send queue was full: the message waits then.
    bool Send_Message(CapiMessage msg);
    /// A DATA_B3 request, within the window (beyond it, the request waits). False when CAPI's send queue was full.
    bool Send_Data(CapiMessage msg);
    /// A response. False when it waits in the send queue.
    bool Respond_Message(CapiMessage msg);
    /// The next incoming message, none when there is none (or on an error, which is reported).
    CapiReceived Get_Message();
    /// Puts the first waiting message when the window allows; after each DATA_B3 confirmation.
    void SendFromQueue();
    bool SendingQueueEmpty() const { return waitSend_.empty(); }
    void RemoveRequests();
    /// Waits until a message for the registration is there; false after `timeout` without one. True at once when
    /// the registration is not (or no longer) valid, so that a thread waiting here notices a release.
    bool WaitCapi(std::chrono::milliseconds timeout);
    /// Reports a CAPI error for the owner's connection and marks the handle `fatalError`.
    void ErrorToScreen(CapiResult code, std::string_view procedure);

    /// One DATA_B3 request less is unconfirmed (the line counts its confirmations).
    void DataConfirmed();
    /// After the partner ended the logical connection, nothing it had not confirmed will be.
    void ResetDataCount() { dataCount_ = 0; }

    unsigned appl_ID() const { return applId_; }
    int contr() const { return contr_; }
    std::uint16_t msgNr() const { return msgNr_; }
    bool sendFull() const { return sendFull_; }
    int dataCount() const { return dataCount_; }
    CapiResult errorNum() const { return errorNum_; }
    bool fatalError() const { return fatalError_; }
    bool isRegistered() const { return isRegistered_; }
    /// The connection under which errors are reported: 0 for a listener.
    ConnectionId msgID() const { return msgID_; }
    void SetMsgID(ConnectionId id) { msgID_ = id; }

private:
    CapiResult Put(CapiMessage& msg);
    void Stamp(CapiMessage& msg);
    void Wait(CapiMessage msg, bool inFront = false);
    void Confirmable(CapiMessage msg);

    const CapiLibrary* library_;
    std::atomic<unsigned> applId_ = 0;
    int contr_ = 0;
    std::uint16_t msgNr_ = 1;
    bool sendFull_ = false;
    WaitQueue waitConf_;
    WaitQueue waitSend_;
    int dataCount_ = 0;
    CapiResult errorNum_ = 0;
    bool fatalError_ = false;
    std::atomic<bool> isRegistered_ = false;
    ConnectionId msgID_ = kNoConnection;
    std::vector<std::uint8_t> written_; ///< the last message put
};

} // namespace qx5::oftp
