#include "oftp/line/isdn_line.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/trace/debug_manager.h"
#include "oftp/capi/capi_builders.h"
#include "oftp/capi/capi_info.h"
#include "platform/format.h"
#include "platform/network_info.h"
#include "platform/services.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cxxabi.h>

namespace qx5 {
namespace {

/// The call's state as the line's log names it.
std::string_view StateName(ConnectStates state) {
    switch (state) {
    case ConnectStates::noConnect: return "no call";
    case ConnectStates::conStarted: return "dialling";
    case ConnectStates::waitB1: return "waiting for the B channel";
    case ConnectStates::waitB1Active: return "waiting for the B channel to become active";
    case ConnectStates::connectB1: return "B channel connected";
    case ConnectStates::waitB3: return "waiting for layer 3";
    case ConnectStates::waitB3Active: return "waiting for layer 3 to become active";
    case ConnectStates::connectB3: return "connected";
    case ConnectStates::discActiveB3: return "ending layer 3";
    case ConnectStates::discPassiveB3: return "layer 3 ended by the partner";
    case ConnectStates::discActive: return "hanging up";
    case ConnectStates::discPassive: return "hung up by the partner";
    }
    return "unknown";
}

using namespace std::chrono_literals;
using oftp::CapiCommand;
using oftp::CapiMessage;
using oftp::CapiSubcommand;

/// How often the waiting thread looks at its flags: a step asked for, a suspension, the end.
constexpr auto kWaitSlice = 100ms;
/// A session step at the latest after this long without anything happening.
constexpr auto kLongestWait = 180000ms;
constexpr auto kLongestSuspension = 100000ms;
/// How long the thread looks for the next message before it sleeps, while data move: a partner that answers at
/// once (a confirmation, the next part of a command) is met awake, where waking a thread that sleeps costs tens of
/// microseconds and the CAPI windows hold only some microseconds of work. A line at 64 kbit/s takes milliseconds
/// for a packet and meets the look empty-handed, at a cost of this much once a packet.
constexpr auto kPollFor = std::chrono::microseconds(10);
/// Messages that one data step takes at most before the session gets its turn again.
constexpr int kMostPerStep = 256;
/// The info numbers of charging information (COMMON-ISDN-API 2.0, part I, 6.1).
constexpr std::uint16_t kChargingInfo = 0x4000;

ODbgISDN TakeTrace() {
    auto* traces = FindService<TDebugManager>();
    return traces ? traces->GetISDNDebugger() : ODbgISDN();
}

BytesView AsView(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string CommandName(const CapiMessage& message) {
    return Format("%02X/%02X #%u", static_cast<unsigned>(message.header.command),
                  static_cast<unsigned>(message.header.subcommand), message.header.msgNr);
}

} // namespace

L3ISDNLine::L3ISDNLine(std::unique_ptr<oftp::CapiHandle> registration, NetWorkParams own, NetWorkParams partner,
                       TOFTPParams params, ConnectStates state, std::uint16_t b2protocol)
    : L3AbstractOFTPLine(std::move(own), std::move(partner), std::move(params)), capi_(std::move(registration)),
      trace_(TakeTrace()), cState_(state), b2protocol_(b2protocol),
      data_(*capi_, [this](CapiMessage response) { Respond(std::move(response)); }) {}

std::unique_ptr<L3ISDNLine> L3ISDNLine::CreateActive(std::unique_ptr<oftp::CapiHandle> registration, TGPID jobId,
                                                     int /*lineNumber*/, std::uint16_t b2protocol,
                                                     NetWorkParams partner, NetWorkParams own) {
    TOFTPParams params(TL3Type::l3tISDN, jobId, own.isdnNumber, partner.isdnNumber, false);
    return std::unique_ptr<L3ISDNLine>(new L3ISDNLine(std::move(registration), std::move(own), std::move(partner),
                                                      std::move(params), ConnectStates::noConnect, b2protocol));
}

std::unique_ptr<L3ISDNLine> L3ISDNLine::CreatePassive(std::unique_ptr<oftp::CapiHandle> registration,
                                                      const std::string& calledNumber, int /*lineNumber*/,
                                                      std::uint32_t plci, NetWorkParams caller, NetWorkParams own) {
    TOFTPParams params(TL3Type::l3tISDN, 0, calledNumber, caller.isdnNumber, true);
    std::unique_ptr<L3ISDNLine> line(new L3ISDNLine(std::move(registration), std::move(own), std::move(caller),
                                                    std::move(params), ConnectStates::waitB1Active, oftp::kB2X75));
    line->plci_ = plci;
    line->accepted_ = true;
    line->BeginConnection();
    line->capi_->SetMsgID(line->ConnId());
    return line;
}

L3ISDNLine::~L3ISDNLine() {
    Release();
    LineThread().Join();
    if (ConnId() != kNoConnection)
        OdetteInterface().ConnectionClosed(ConnId(), ConnSuccess());
    capi_.reset();
}

// The thread

bool L3ISDNLine::StartThread() {
    return LineThread().Start([this](const std::stop_token&) { Run(); });
}

bool L3ISDNLine::RegisterL3(StepCallback step) {
    ResetPool(0);
    step_ = std::move(step);
    return StartThread();
}

bool L3ISDNLine::RegisterL3Active(StepCallback step) {
    BeginConnection();
    capi_->SetMsgID(ConnId());
    ResetPool(0);
    step_ = std::move(step);
    // The request goes before the thread waits on the registration, which then is its alone.
    cState_ = ConnectStates::conStarted;
    Send(oftp::ConnectReqInit(static_cast<std::uint32_t>(capi_->contr()), OwnNetwork().isdnNumber,
                              PartnerNetwork().isdnNumber, b2protocol_, PartnerNetwork().userDataB1));
    if (capi_->fatalError() || !StartThread()) {
        cState_ = ConnectStates::noConnect;
        return false;
    }
    return true;
}

void L3ISDNLine::Run() {
    SetThreadName("QX5 - L3ISDN Line");
    try {
        SteadyTime lastStep = SteadyNow();
        // After a step that took a message, more may wait: the next step takes them without a wait in between, so
        // that a burst of messages costs one wake-up, not one each.
        bool more = false;
        while (!terminated_) {
            const SteadyTime now = SteadyNow();
            const SteadyTime::rep due = stepAt_.load();
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitSlice);
            if (due != 0)
                wait = std::clamp(
                    std::chrono::duration_cast<std::chrono::milliseconds>(SteadyTime(SteadyTime::duration(due)) - now),
                    0ms, wait);
            const bool message = std::exchange(more, false) || (DataFlowing() && PollCapi()) || capi_->WaitCapi(wait);
            if (terminated_ || !capi_->isRegistered())
                break;
            bool park = false;
            {
                const std::lock_guard lock(suspendMutex_);
                park = std::exchange(suspendRequested_, false);
            }
            if (park) {
                WaitWhileSuspended();
                continue;
            }
            const SteadyTime after = SteadyNow();
            const SteadyTime::rep dueNow = stepAt_.load();
            const bool stepDue = dueNow != 0 && after.time_since_epoch().count() >= dueNow;
            if (stepDue)
                stepAt_ = 0;
            if (!message && !stepDue && !stepWanted_.exchange(false) && after - lastStep < kLongestWait)
                continue;
            lastStep = after;
            fetched_ = false;
            drained_ = false;
            step_();
            // A step that left messages behind runs again at once.
            more = fetched_ && !drained_;
            if (capi_->fatalError())
                terminated_ = true;
        }
    } catch (const std::exception& error) {
        ReportFault(error, Tr("The line's thread has ended; the connection is closed."));
        OdetteInterface().ScreenWriteLn(ConnId(), error.what());
        trace_.ExceptionOutput(Describe(error));
    } catch (...) {
        // Nothing to say of it but which kind it was.
        const std::type_info* kind = abi::__cxa_current_exception_type();
        const auto id = static_cast<std::uint32_t>(std::hash<std::string_view>()(kind ? kind->name() : ""));
        trace_.ExceptionOutput(Format("Unknown ISDN-Exception: %08X", id));
    }
    if (capi_->isRegistered())
        capi_->Release_Api();
}

bool L3ISDNLine::DataFlowing() const {
    return cState_ == ConnectStates::connectB3 && (movedData_ || capi_->dataCount() > 0);
}

bool L3ISDNLine::PollCapi() {
    // Not the clock that tests replace: this bounds the processor time spent looking, which no test or partner sees.
    const auto until = std::chrono::steady_clock::now() + kPollFor;
    do {
        if (capi_->WaitCapi(0ms))
            return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void L3ISDNLine::WaitWhileSuspended() {
    SetSuspended(true);
    std::unique_lock lock(suspendMutex_);
    resumed_.wait_for(lock, kLongestSuspension, [this] { return resumeSignalled_ || terminated_; });
    resumeSignalled_ = false;
    SetSuspended(false);
}

void L3ISDNLine::SaveSuspend() {
    if (terminated_)
        return;
    const std::lock_guard lock(suspendMutex_);
    resumeSignalled_ = false;
    suspendRequested_ = true;
}

void L3ISDNLine::SaveResume() {
    const std::lock_guard lock(suspendMutex_);
    suspendRequested_ = false;
    resumeSignalled_ = true;
    resumed_.notify_all();
}

void L3ISDNLine::Release() {
    terminated_ = true;
    {
        const std::lock_guard lock(suspendMutex_);
        resumed_.notify_all();
    }
    // A running thread ends at its next look at its flags and releases the registration itself: it may be in the
    // middle of a step, which must not lose its registration under it.
    if (capi_ && capi_->isRegistered() && !ThreadRunning())
        capi_->Release_Api();
}

void L3ISDNLine::CutOffCaller() {
    cutOff_ = true;
    stepWanted_ = true;
}

// Messages

std::optional<CapiMessage> L3ISDNLine::Fetch(bool noteError) {
    if (cutOff_.exchange(false) && AwaitingLogin())
        EndCall();
    oftp::CapiReceived received = capi_->Get_Message();
    if (noteError)
        NoteCapiInfo(static_cast<std::int32_t>(capi_->errorNum()));
    NoteRegistrationFailed(capi_->fatalError());
    if (Outcome().Fault() == LineFault::controller || !received.msg) {
        drained_ = true;
        return std::nullopt;
    }
    fetched_ = true;
    TraceMessage("Received", *received.msg);
    return std::move(received.msg);
}

void L3ISDNLine::Respond(CapiMessage response) {
    TraceMessage("Sent", response);
    capi_->Respond_Message(std::move(response));
}

void L3ISDNLine::Send(CapiMessage request) {
    TraceMessage("Sent", request);
    capi_->Send_Message(std::move(request));
}

void L3ISDNLine::TraceMessage(std::string_view direction, const CapiMessage& message) const {
    if (trace_.IsActive())
        trace_.CapiOut(Format("%s %s, state %d", direction, CommandName(message), static_cast<int>(cState_.load())));
}

bool L3ISDNLine::SetUp(const CapiMessage& message, L3Output& result) {
    using enum ConnectStates;
    if (const auto* conf = message.As<oftp::ConnectConf>()) {
        plci_ = conf->plci;
        if (conf->info != 0) {
            NoteCapiInfo(conf->info);
            result = L3Output::ready;
            cState_ = noConnect;
        } else {
            cState_ = waitB1Active;
        }
    } else if (message.Is(CapiCommand::cConnectActive, CapiSubcommand::scInd)) {
        Respond(oftp::ConnectActiveRespInit(message));
        cState_ = connectB1;
        if (!accepted_)
            SendConnectB3();
    } else if (const auto* indication = message.As<oftp::ConnectB3Ind>(); indication && accepted_) {
        Respond(oftp::ConnectB3RespInit(message, oftp::ConnectReject::accept));
        ncci_ = indication->ncci;
        const oftp::X25Addresses addresses = oftp::ReadNcpiAddresses(indication->ncpi);
        NotePartnerX25Number(addresses.calling.substr(0, 40));
        ownX25_ = addresses.called;
        cState_ = waitB3Active;
    } else if (const auto* b3conf = message.As<oftp::ConnectB3Conf>()) {
        ncci_ = b3conf->ncci;
        NoteCapiInfo(b3conf->info);
        if (b3conf->info != 0)
            Send(oftp::DisconnectReqInit(plci_));
        else
            cState_ = waitB3Active;
    } else if (message.Is(CapiCommand::cConnectB3Active, CapiSubcommand::scInd)) {
        Respond(oftp::ConnectB3ActiveRespInit(message));
        cState_ = connectB3;
        data_.DropIncoming();
        result = accepted_ ? L3Output::n_connect_ind : L3Output::n_connect_conf;
    } else {
        return false;
    }
    return true;
}

void L3ISDNLine::SendConnectB3() {
    const std::string& called = PartnerNetwork().x25Special ? PartnerNetwork().x25Number : PartnerNetwork().isdnNumber;
    Send(oftp::ConnectB3ReqInit(plci_, {.called = called,
                                        .calling = OwnNetwork().x25Number,
                                        .userData = PartnerNetwork().userDataB3,
                                        .x25Special = PartnerNetwork().x25Special}));
    x25Blocksize_ = PartnerNetwork().x25Blocksize == kLargePacketCode ? kLargePacket : kSmallPacket;
    cState_ = ConnectStates::waitB3;
}

bool L3ISDNLine::CallEnd(const CapiMessage& message, L3Output& result, bool keepStateOnB3Ind) {
    using enum ConnectStates;
    if (const auto* conf = message.As<oftp::DisconnectB3Conf>()) {
        NoteCapiInfo(conf->info);
        cState_ = discActiveB3;
    } else if (const auto* indication = message.As<oftp::DisconnectB3Ind>()) {
        data_.DropParts();
        data_.DropSending();
        capi_->ResetDataCount();
        NoteCapiInfo(indication->reason);
        Respond(oftp::DisconnectB3RespInit(message));
        if (cState_ == discActiveB3)
            Send(oftp::DisconnectReqInit(plci_));
        if (!keepStateOnB3Ind)
            cState_ = discPassiveB3;
    } else if (const auto* conf = message.As<oftp::DisconnectConf>()) {
        NoteCapiInfo(conf->info);
        cState_ = discActive;
    } else if (const auto* indication = message.As<oftp::DisconnectInd>()) {
        if (indication->plci == plci_) {
            NoteDisconnectCause(indication->reason);
            data_.DropParts();
            // The call has ended even when the response has to wait for room in CAPI's queue.
            Respond(oftp::DisconnectRespInit(message));
            // Only a release that the session asked for ends as `ready`: one of the line's own must reach it.
            result = cState_ == discActive && !endedByLine_ ? L3Output::ready : L3Output::n_disconnect_ind;
            cState_ = noConnect;
            data_.DropIncoming();
            data_.DropSending();
        } else {
            Respond(oftp::DisconnectRespInit(message));
        }
    } else {
        return false;
    }
    return true;
}

void L3ISDNLine::RefuseCall(const CapiMessage& message, bool userBusyForOwnNumber) {
    const auto& indication = *message.As<oftp::ConnectInd>();
    const bool own = userBusyForOwnNumber && oftp::CompNumbers(indication.calledPartyNumber, OwnNetwork().isdnNumber);
    Respond(oftp::ConnectRespInit(message, own ? oftp::ConnectReject::userBusy : oftp::ConnectReject::ignore,
                                  oftp::kB2X75));
}

void L3ISDNLine::ChargingUnits(const CapiMessage& message) {
    const auto& indication = *message.As<oftp::InfoInd>();
    const unsigned kind = indication.infoNumber & 0xFF;
    if ((indication.infoNumber & kChargingInfo) != 0 && kind < 2 && !testingLegal_) {
        const auto& element = indication.infoElement;
        std::string units;
        if (kind == 0 && element.size() >= 4) {
            std::uint32_t count = 0;
            for (std::size_t i = 0; i < 4; ++i)
                count |= static_cast<std::uint32_t>(element[i]) << (8 * i);
            units = std::to_string(count);
        } else if (kind == 1) {
            for (std::size_t i = 1; i < element.size() && i <= 10; ++i)
                if (element[i] >= '0' && element[i] <= '9')
                    units += static_cast<char>(element[i]);
        }
        OdetteInterface().ChargingUnits(ConnId(), Format("Charging units: %s", units));
    }
    Respond(oftp::InfoRespInit(message));
}

void L3ISDNLine::Unexpected(const CapiMessage& message, bool decimal) const {
    const unsigned code =
        static_cast<unsigned>(message.header.command) << 8 | static_cast<unsigned>(message.header.subcommand);
    std::string text;
    if (decimal)
        text = Format("%s%u", message.IsConfirmation() ? "Confirm: " : "Indication: ", code);
    else if (cState_ < ConnectStates::connectB3)
        text = Format("%s%04X", message.IsConfirmation() ? "2-Respond" : "3-Indication", code);
    else
        text = Format("%s%04X", message.IsConfirmation() ? "6-Confirm" : "7-Indication", code);
    OdetteInterface().ScreenWriteLn(ConnId(), text);
}

// Steps

L3Output L3ISDNLine::CallNumber(const NetWorkParams& partner, const std::string& prefix, bool testLegal) {
    testingLegal_ = testLegal;
    return DialNumber(L3Input::n_connect_req, prefix, partner);
}

L3Output L3ISDNLine::DialNumber(L3Input input, const std::string& /*prefix*/, const NetWorkParams& /*partner*/) {
    L3Output result = cState_ == ConnectStates::noConnect ? L3Output::ready : L3Output::busy;
    if (input != L3Input::none)
        return result;
    const auto message = Fetch(true);
    if (!message || SetUp(*message, result) || CallEnd(*message, result, false))
        return result;
    if (message->Is(CapiCommand::cConnect, CapiSubcommand::scInd))
        RefuseCall(*message, true);
    else if (message->Is(CapiCommand::cInfo, CapiSubcommand::scInd))
        ChargingUnits(*message);
    else
        Unexpected(*message, true);
    return result;
}

L3Output L3ISDNLine::WaitForCall(L3Input /*input*/) {
    L3Output result = cState_ == ConnectStates::noConnect ? L3Output::ready : L3Output::busy;
    // A call that is being accepted fails by its messages alone.
    const auto message = Fetch(false);
    if (!message || SetUp(*message, result) || CallEnd(*message, result, true))
        return result;
    if (message->Is(CapiCommand::cConnect, CapiSubcommand::scInd))
        RefuseCall(*message, false);
    else if (message->Is(CapiCommand::cInfo, CapiSubcommand::scInd))
        ChargingUnits(*message);
    else
        Unexpected(*message, false);
    return result;
}

L3Output L3ISDNLine::WorkLoop() {
    L3Output result = cState_ == ConnectStates::noConnect ? L3Output::ready : L3Output::busy;
    // The parts of a command and the confirmations of parts sent concern the line alone: one step takes all that
    // wait, and only a whole command, a failure or a message of another kind hands the turn to the session.
    std::optional<CapiMessage> other;
    movedData_ = false;
    for (int taken = 0; taken < kMostPerStep; ++taken) {
        auto message = Fetch(true);
        if (!message)
            break;
        if (message->Is(CapiCommand::cDataB3, CapiSubcommand::scInd)) {
            movedData_ = true;
            DataIndication(*message, result);
            if (result != L3Output::busy || cState_ != ConnectStates::connectB3)
                break;
        } else if (const auto* conf = message->As<oftp::DataB3Conf>()) {
            movedData_ = true;
            NoteCapiInfo(conf->info);
            data_.Confirmed(*conf);
            // The room goes to the next part at once: the partner may be taking the last parts on their way while
            // this step still takes the confirmations that came meanwhile, and would run dry and sleep.
            capi_->SendFromQueue();
            data_.PutParts();
        } else {
            other = std::move(message);
            break;
        }
        if (Outcome().Failed())
            break;
    }
    data_.PutParts();
    return other ? CallControl(*other, result) : result;
}

L3Output L3ISDNLine::CallControl(const CapiMessage& message, L3Output result) {
    if (message.Is(CapiCommand::cResetB3, CapiSubcommand::scInd)) {
        data_.DropParts();
        Respond(oftp::ResetB3RespInit(message));
        OdetteInterface().ScreenWriteLn(ConnId(), "Reset Layer 3");
        data_.DropIncoming();
        cState_ = ConnectStates::connectB1;
        EndCall();
    } else if (SetUp(message, result) || CallEnd(message, result, false)) {
    } else if (message.Is(CapiCommand::cConnect, CapiSubcommand::scInd))
        RefuseCall(message, true);
    else if (message.Is(CapiCommand::cInfo, CapiSubcommand::scInd))
        ChargingUnits(message);
    else
        Unexpected(message, false);
    return result;
}

// Data

void L3ISDNLine::DataIndication(const CapiMessage& message, L3Output& result) {
    using enum IsdnDataPhase::Part;
    switch (data_.Receive(
        message, [this] { return GetMem(); }, cState_ == ConnectStates::connectB3, x25Blocksize_)) {
    case more: return;
    case whole: result = L3Output::n_data_ind; return;
    case tooLong:
        OdetteInterface().ScreenWriteLn(
            ConnId(), Format("Received command longer than %d bytes: the call is ended.", DataBlock::kCapacity));
        break;
    case noBlock: break;
    }
    EndCall();
}

PooledBlock L3ISDNLine::GetData() {
    PooledBlock block = data_.TakeCommand();
    if (!block) {
        NoteNoCommand();
        return {};
    }
    trace_.DataIn(AsView(block->Data()));
    return block;
}

void L3ISDNLine::SendDataBlock(PooledBlock sent, std::uint16_t size) {
    if (!sent)
        return;
    const DataBlock& block = *sent;
    const std::span<const std::uint8_t> data(block.area.data() + block.offset, size);
    trace_.DataOut(AsView(data));
    // A command that cannot go out fails the line, as a socket error fails the others: the session must not wait
    // for the answer to a command that the partner never got.
    if (cState_ != ConnectStates::connectB3) {
        OdetteInterface().ScreenWriteLn(ConnId(),
                                        Format("Command of %d bytes refused: the ISDN call is not connected (%s).",
                                               size, std::string(StateName(cState_.load()))));
        return Fail(SocketErrorFromErrno(ENOTCONN));
    }
    if (size == 0 || size > block.kCapacity - block.offset) {
        OdetteInterface().ScreenWriteLn(ConnId(),
                                        Format("Command of %d bytes refused: it does not fit into a block.", size));
        return Fail(SocketErrorFromErrno(EMSGSIZE));
    }
    // The parts point into the block, which stays with them until its last part is confirmed.
    data_.Send(std::move(sent), data, ncci_, x25Blocksize_);
}

// Release

void L3ISDNLine::EndCall() {
    endedByLine_ = true;
    DisconnectCall();
}

void L3ISDNLine::DisconnectCall() {
    using enum ConnectStates;
    switch (cState_.load()) {
    case waitB3:
    case waitB3Active:
    case connectB3:
        data_.DropParts();
        Send(oftp::DisconnectB3ReqInit(ncci_));
        cState_ = discActiveB3;
        return;
    case noConnect: return;
    default:
        data_.DropParts();
        Send(oftp::DisconnectReqInit(plci_));
        cState_ = discActive;
        return;
    }
}

} // namespace qx5
