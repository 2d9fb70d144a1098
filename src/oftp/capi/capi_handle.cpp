#include "oftp/capi/capi_handle.h"

#include "common/errors/network_errors.h"
#include "common/events/odette_interface.h"

#include <algorithm>

namespace qx5::oftp {

namespace {

constexpr std::uint16_t kLastMessageNumber = 126;

bool IsDataRequest(const CapiMessage& msg) {
    return msg.Is(CapiCommand::cDataB3, CapiSubcommand::scReq);
}

} // namespace

bool WaitQueue::Append(CapiMessage message) {
    if (full())
        return false;
    messages_.push_back(std::move(message));
    return true;
}

bool WaitQueue::PutInFront(CapiMessage message) {
    if (full())
        return false;
    messages_.insert(messages_.begin(), std::move(message));
    return true;
}

std::optional<CapiMessage> WaitQueue::TakeFirst() {
    if (messages_.empty())
        return std::nullopt;
    CapiMessage first = std::move(messages_.front());
    messages_.erase(messages_.begin());
    return first;
}

std::optional<CapiMessage> WaitQueue::TakeByNumber(std::uint16_t msgNr) {
    const auto found = std::ranges::find_if(messages_, [&](const CapiMessage& m) { return m.header.msgNr == msgNr; });
    if (found == messages_.end())
        return std::nullopt;
    CapiMessage taken = std::move(*found);
    messages_.erase(found);
    return taken;
}

void WaitQueue::DropRequests() {
    std::erase_if(messages_, [](const CapiMessage& m) {
        if (!m.IsRequest())
            return false;
        switch (m.header.command) {
        case CapiCommand::cConnect:
        case CapiCommand::cSelectBProt:
        case CapiCommand::cConnectB3:
        case CapiCommand::cDataB3: return true;
        default: return false;
        }
    });
}

CapiHandle::CapiHandle(const CapiLibrary* library) : library_(library) {}

CapiHandle::~CapiHandle() {
    if (isRegistered_)
        Release_Api();
}

bool CapiHandle::Register_Api(int controller) {
    contr_ = controller;
    if (!library_ || library_->IsInstalled() != 0)
        return false;
    // The Linux binding sizes the message buffer itself.
    const auto registration = library_->Register(1, kDataWindow, kMaxB3DataLength);
    if (registration.result != 0) {
        errorNum_ = registration.result;
        return false;
    }
    applId_ = registration.applId;
    sendFull_ = false;
    msgNr_ = 1;
    isRegistered_ = true;
    return true;
}

void CapiHandle::Release_Api() {
    if (isRegistered_ && library_)
        isRegistered_ = library_->Release(applId_) != 0;
    waitConf_.DropRequests();
    waitSend_.DropRequests();
}

void CapiHandle::Stamp(CapiMessage& msg) {
    msg.header.applId = static_cast<std::uint16_t>(applId_.load());
    if (msg.IsRequest()) {
        msgNr_ = msgNr_ >= kLastMessageNumber ? 1 : msgNr_ + 1;
        msg.header.msgNr = msgNr_;
    }
}

CapiResult CapiHandle::Put(CapiMessage& msg) {
    if (!isRegistered_ || !library_)
        return kCapiIllegalApplication;
    // CAPI copies the message before it returns: one buffer serves every put.
    WriteCapiMessage(msg, written_);
    const CapiResult result = library_->PutMessage(applId_, written_);
    sendFull_ = result == kCapiSendQueueFull;
    return result;
}

void CapiHandle::Wait(CapiMessage msg, bool inFront) {
    if (!(inFront ? waitSend_.PutInFront(std::move(msg)) : waitSend_.Append(std::move(msg))))
        ErrorToScreen(kCapiWaitQueueFull, "SendQueue");
}

void CapiHandle::Confirmable(CapiMessage msg) {
    if (!waitConf_.Append(std::move(msg)))
        ErrorToScreen(kCapiWaitQueueFull, "SendMessage");
}

bool CapiHandle::Send_Message(CapiMessage msg) {
    Stamp(msg);
    const bool request = msg.IsRequest();
    if (request)
        Confirmable(msg);
    errorNum_ = Put(msg);
    if (errorNum_ != 0 && request)
        waitConf_.TakeByNumber(msg.header.msgNr);
    if (errorNum_ != kCapiSendQueueFull)
        return true;
    Wait(std::move(msg));
    errorNum_ = 0;
    return false;
}

bool CapiHandle::Send_Data(CapiMessage msg) {
    Stamp(msg);
    if (dataCount_ >= kDataWindow) {
        Wait(std::move(msg));
        return true;
    }
    const CapiResult result = Put(msg);
    if (result == kCapiSendQueueFull) {
        Wait(std::move(msg));
        errorNum_ = 0;
        return false;
    }
    if (result != 0) {
        ErrorToScreen(result, "SendData");
        return true;
    }
    ++dataCount_;
    Confirmable(std::move(msg));
    return true;
}

bool CapiHandle::Respond_Message(CapiMessage msg) {
    Stamp(msg);
    const CapiResult result = Put(msg);
    if (result == kCapiSendQueueFull) {
        Wait(std::move(msg));
        return false;
    }
    if (result != 0)
        ErrorToScreen(result, "RespondMessage");
    return true;
}

void CapiHandle::SendFromQueue() {
    if (waitSend_.empty() || dataCount_ >= kDataWindow)
        return;
    CapiMessage msg = *waitSend_.TakeFirst();
    const CapiResult result = Put(msg);
    if (result == kCapiSendQueueFull)
        return Wait(std::move(msg), true);
    if (result != 0)
        return ErrorToScreen(result, "SendQueue");
    if (!msg.IsRequest())
        return;
    if (IsDataRequest(msg))
        ++dataCount_;
    Confirmable(std::move(msg));
}

void CapiHandle::RemoveRequests() {
    waitSend_.DropRequests();
}

void CapiHandle::DataConfirmed() {
    if (dataCount_ > 0)
        --dataCount_;
}

CapiReceived CapiHandle::Get_Message() {
    CapiReceived received;
    if (!isRegistered_ || !library_) {
        // CAPI answers so for an application it does not know. Reported, the owner ends its work: a listener whose
        // registration failed would otherwise ask again and again, as its wait returns at once.
        ErrorToScreen(kCapiIllegalApplication, "GetMessage");
        return received;
    }
    const CapiFetched fetched = library_->GetMessage(applId_);
    if (fetched.result == kCapiReceiveQueueEmpty)
        return received;
    errorNum_ = fetched.result;
    if (fetched.result != 0) {
        ErrorToScreen(fetched.result, "GetMessage");
        return received;
    }
    try {
        received.msg = ReadCapiMessage(fetched.message);
    } catch (const ECapiMessageError&) {
        ErrorToScreen(kCapiIllegalMessage, "GetMessage");
        return received;
    }
    if (received.msg->IsConfirmation())
        received.msgSend = waitConf_.TakeByNumber(received.msg->header.msgNr);
    return received;
}

bool CapiHandle::WaitCapi(std::chrono::milliseconds timeout) {
    if (!isRegistered_ || !library_)
        return true;
    return library_->WaitForMessage(applId_, timeout) != kCapiReceiveQueueEmpty;
}

void CapiHandle::ErrorToScreen(CapiResult code, std::string_view procedure) {
    errorNum_ = code;
    OdetteInterface().ExternalError(msgID_, CAPIErrorToString(static_cast<int>(code)), AbortReason::capiError,
                                    static_cast<int>(code), std::string(procedure));
    fatalError_ = true;
}

} // namespace qx5::oftp
