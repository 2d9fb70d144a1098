/*
 * Drives the sending and the receiving turn step by step against a real protocol machine on the
 * other end of the line. A test opens a call with Start, begins a turn with Take and then
 * alternates polls of the partner with steps of our side, until the returned TurnStep names
 * something other than Stay. Line, group, receipts and report live in the Call and are shared by
 * the turns made from it, so a receiving turn can leave a receipt that a sending turn then
 * delivers. Results are read from what the partner saw, from the folders on disk, from the receipt
 * queue and from the line's verdict on success.
 */
#include "oftp/session/session_receiving.h"
#include "oftp/session/session_sending.h"

#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "oftp/protocol/data_decoder.h"
#include "oftp/support/machine_steps.h"
#include "oftp/support/session_fixture.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/network_info.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

namespace qx5 {
namespace {

using Next = TurnStep::Next;

/// The turns of one session, without the session: our machine and the partner's over two joined fake lines, the
/// partner answered by the test. "HOME" is the partner when it calls us, "REMOTE" when we call it.
class Turns : public test::OftpSession {
protected:
    void SetUp() override {
        OftpSession::SetUp();
        AddPartners('5');
    }

    /// One call: the lines, both machines, and what the turns share in a session.
    struct Call {
        // The lines come first because the members below hold on to `ours`: members are built in
        // this order and destroyed in the reverse one, so the line outlives its users.
        test::FakeLine ours{TL3Type::l3tTCPIP, false};
        test::FakeLine theirs{TL3Type::l3tTCPIP, true};
        test::FakeManager manager;
        std::unique_ptr<OdetteObj> machine, partnerMachine;
        SessionPartner partner{ours, manager};
        TGroupFileList group;
        SessionReceipts receipts{ours, group};
        SessionReport report{ours};
        std::vector<oftp::SessionEnd> reported;
        // Collects the ends that a turn reports by itself; an end that the session has to report
        // comes back in the TurnStep instead. The lambda captures `this`, so a Call must stay
        // where it was built, which the unique_ptr in the fixture sees to.
        ReportEnd reportEnd = [this](const oftp::SessionEnd& end) { reported.push_back(end); };
    };

    /// A new call, through the start: we speak first when `weCall`. The group is that of the partner.
    Call& Start(bool weCall) {
        // Frees the previous call. Turns refer to the parts of their call, so they must be gone by
        // now; the tests that loop keep them local to one pass for that reason, and a Call& from
        // an earlier Start dangles from here on.
        call = std::make_unique<Call>();
        test::FakeLine::Connect(call->ours, call->theirs);
        call->ours.BeginConnection();
        call->theirs.BeginConnection();
        const oftp::OwnTerms terms{.level = '5'};
        const TOdetCaps caps;
        if (weCall) {
            call->machine = OdetteObj::InitActive(call->ours, "O0013HOME", caps, "PW", terms);
            call->partnerMachine = OdetteObj::InitPassive(call->theirs, "O0013REMOTE", caps);
        } else {
            call->partnerMachine = OdetteObj::InitActive(call->theirs, "O0013HOME", caps, "PW", terms);
            call->machine = OdetteObj::InitPassive(call->ours, "O0013REMOTE", caps);
        }
        OdetteObj& responder = weCall ? *call->partnerMachine : *call->machine;
        OdetteObj& initiator = weCall ? *call->machine : *call->partnerMachine;
        // Neither machine runs by itself, so while one is awaited the other is polled in between
        // to keep its commands moving. The order is fixed: the responder can answer only once it
        // has the initiator's request, and the initiator is ready for files only once it has that
        // answer.
        EXPECT_TRUE(Await<oftp::ConnectIndication>(responder, [&] { test::Ask(initiator, oftp::Poll{}); }));
        test::Ask(responder, oftp::ConnectResponse{"PW", terms});
        EXPECT_TRUE(Await<oftp::ConnectConfirm>(initiator, [&] { test::Ask(responder, oftp::Poll{}); }));
        // The same key finds the receipts owed: tests that call look under `remote.keyCode`, tests
        // that are called under `home.keyCode`.
        call->group.SetOwnKey(weCall ? remote.keyCode : home.keyCode);
        return *call;
    }

    /// Polls `machine` until it says `Wanted`, `between` run after each poll; none when it ended or never did.
    template <typename Wanted>
    static std::optional<Wanted> Await(OdetteObj& machine, const std::function<void()>& between) {
        // The bound turns a command that never comes into a failed expectation rather than a test
        // that hangs. Indications other than the wanted one are dropped, so wait for them in the
        // order in which they arrive.
        for (int turn = 0; turn < 1000; ++turn) {
            oftp::Indication out = machine.Handle(oftp::Poll{});
            if (auto* wanted = std::get_if<Wanted>(&out))
                return std::move(*wanted);
            // Looked at after the wanted type, so an abort can itself be awaited.
            if (oftp::Is<oftp::AbortIndication>(out))
                return std::nullopt;
            between();
        }
        return std::nullopt;
    }

    /// What the partner saw while it took our files: it takes every offer and every end, and grants credit.
    struct Seen {
        std::vector<oftp::FileOffer> offers;
        std::vector<oftp::FileEnd> ends;
        std::vector<oftp::Receipt> receipts;
        bool changeDirection = false;
        std::optional<oftp::SessionEnd> end;
        bool askForTurn = false; ///< the partner's EFPA asks for the turn
    };
    // Polls the partner's machine once and gives the answer that the indication calls for, so that
    // our side can go on. An indication without a branch here needs no answer and is passed over.
    void PartnerTakes(Seen& seen) {
        OdetteObj& partner = *call->partnerMachine;
        oftp::Indication out = partner.Handle(oftp::Poll{});
        if (const auto* offered = std::get_if<oftp::StartFileIndication>(&out)) {
            seen.offers.push_back(offered->offer);
            test::Ask(partner, oftp::StartFileResponse{{.accepted = true}});
        } else if (auto* data = std::get_if<oftp::DataIndication>(&out)) {
            // The block is given back before credit is granted, so the partner holds no buffer of
            // a window that it has finished.
            data->block.Reset();
            if (data->creditRequired)
                test::Ask(partner, oftp::CreditRequest{});
        } else if (const auto* ended = std::get_if<oftp::CloseFileIndication>(&out)) {
            seen.ends.push_back(ended->end);
            test::Ask(partner, oftp::CloseFileResponse{{.accepted = true}, seen.askForTurn});
        } else if (const auto* receipt = std::get_if<oftp::ReceiptIndication>(&out)) {
            seen.receipts.push_back(receipt->receipt);
            test::Ask(partner, oftp::ReceiptResponse{});
        } else if (oftp::Is<oftp::ChangeDirectionIndication>(out)) {
            seen.changeDirection = true;
        } else if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
            seen.end = abort->end;
        }
    }

    /// Steps our sending turn, the partner taking what comes, until the turn goes elsewhere.
    TurnStep SendUntilDone(SessionSending& sending, TurnStep step, Seen& seen) {
        // The partner moves first because `step` comes from Take, which has already sent the
        // turn's opening command. Should Take have ended the turn, the loop is skipped and the
        // partner just reads what is left.
        for (int i = 0; i < 1000 && step.next == Next::Stay; ++i) {
            PartnerTakes(seen);
            step = sending.Step(*call->machine);
        }
        // The turn's last command, a CD or an ESID, may still be unread when the turn goes
        // elsewhere; these polls let it reach `seen`.
        for (int i = 0; i < 20; ++i)
            PartnerTakes(seen);
        return step;
    }

    /// Steps our receiving turn while it stays, after each poll of the partner's machine until it says `Wanted`.
    template <typename Wanted>
    std::optional<Wanted> PartnerAwaits(SessionReceiving& receiving, TurnStep& step) {
        // Once our turn wants to go elsewhere it is stepped no more, and `step` keeps that last
        // answer for the caller to check. The partner is still polled, since what it waits for may
        // already be on the line.
        return Await<Wanted>(*call->partnerMachine, [&] {
            if (step.next == Next::Stay)
                step = receiving.Step(*call->machine);
        });
    }

    /// Offers `name` to our receiving turn; false when it is not taken.
    bool Offer(SessionReceiving& receiving, TurnStep& step, const char* name) {
        // The addresses are those of a call from the partner, so this fits Start(false). Date and
        // time are the same for every offer, which leaves the name to tell one file from another.
        oftp::FileOffer offer;
        offer.fileName = name;
        offer.date = "20240203";
        offer.time = "040506";
        offer.dest = "O0013REMOTE";
        offer.orig = "O0013HOME";
        offer.fileSize1K = 1;
        test::Ask(*call->partnerMachine, oftp::StartFileRequest{offer});
        // An empty result means that the session ended or no answer came, which counts as not
        // taken, just like a refusal.
        const auto opened = PartnerAwaits<oftp::StartFileConfirm>(receiving, step);
        return opened && opened->answer.accepted;
    }

    /// A DATA command of unstructured data, in subrecords of at most 63 bytes, in a block of the partner's line.
    oftp::DataRequest Data(std::string_view data) {
        // Each subrecord is a header byte with its length, followed by that many bytes. The length
        // has six bits, hence 63; the two bits above it mark the end of a record and compression
        // and stay clear here. 1,000 bytes make 15 subrecords of 63 and one of 55, so the command
        // is 1 + 16 + 1,000 = 1,017 bytes. The caller must keep it within the room of a block.
        std::string command = "D";
        for (std::size_t at = 0; at < data.size(); at += 63) {
            const std::string_view piece = data.substr(at, 63);
            command += static_cast<char>(piece.size());
            command += piece;
        }
        PooledBlock block = call->theirs.GetMem();
        std::memcpy(block->Room().data(), command.data(), command.size());
        return {std::move(block), command.size()};
    }

    SessionSending Sending() {
        return SessionSending(call->ours, call->partner, call->group, call->receipts, call->report, call->reportEnd);
    }
    /// `sending` is to send `first` and then `second`, 3,000 bytes each, from `files`.
    void BeginTwo(SessionSending& sending, TFileList& files, const std::string& first, const std::string& second) {
        files.AddFile(test::Spit(remote.outDir / first, std::string(3000, 'a')));
        files.AddFile(test::Spit(remote.outDir / second, std::string(3000, 'b')));
        sending.Begin(files, SenderTerms(), call->machine->Agreed());
    }
    FileSender::Terms SenderTerms() const {
        return {.outDir = remote.outDir, .partnerName = "REMOTE", .sfidDest = "O0013REMOTE", .ownSSID = "O0013HOME"};
    }
    // `wantsTurn` is asked when a file has come in, and its answer travels in the EFPA as the wish
    // to speak next. Its argument tells that a receipt is waiting which the queue does not show
    // yet.
    SessionReceiving Receiving(std::function<bool(bool receiptWaiting)> wantsTurn) {
        return SessionReceiving(call->ours, call->partner, call->group, call->receipts, call->report, call->reportEnd,
                                std::move(wantsTurn));
    }

    std::unique_ptr<Call> call;
};

/// A receipt that this station owes "REMOTE".
TEERPInfo Owed() {
    TEERPInfo info;
    info.eerpType = TEERPType::EERP;
    info.date = "20240203";
    info.time = "040506";
    // Reaches the partner as the receipt's timeCount, and is part of the VirtualFileId by which a
    // receipt owed is looked up.
    info.timeExt = 3;
    info.virtFileName = "ORDERS.2024";
    info.physFileName = "ORDERS_2024";
    info.sfid = "O0013REMOTE";
    info.ownSFID = "O0013HOME";
    info.fileSize = 10;
    info.gpid = 78;
    return info;
}

TEST_F(Turns, TheSpeakerSendsItsFilesAndHandsTheTurnBackUnlessThePartnerHandedItOverAndNothingWent) {
    struct Case {
        const char* name;
        bool handedOver;
        bool withFile;
        Next next;
    };
    // Closing takes both conditions: the partner gave up the turn and we have nothing either. If
    // an idle speaker handed the turn back even then, two idle stations would pass it to and fro
    // without end. In a first turn the partner has not yet had its say, so the turn goes over to
    // it.
    const std::vector<Case> cases{
        {"our first turn", false, true, Next::Listen},
        {"handed over, a file to send", true, true, Next::Listen},
        {"handed over, nothing to send", true, false, Next::Close},
    };
    int number = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call& c = Start(true);
        // The file of the pass before lies in "sent" by now, so each pass uses a new name and its
        // check cannot be met by an older file.
        const std::string name = "ORDERS." + std::to_string(++number);
        TFileList files;
        if (k.withFile)
            files.AddFile(test::Spit(remote.outDir / name, std::string(5000, 'o')));
        SessionSending sending = Sending();
        sending.Begin(files, SenderTerms(), c.machine->Agreed());

        Seen seen;
        const TurnStep step = SendUntilDone(sending, sending.Take(*c.machine, k.handedOver), seen);

        EXPECT_EQ(step.next, k.next);
        EXPECT_FALSE(step.report);
        ASSERT_EQ(seen.offers.size(), k.withFile ? 1u : 0u);
        ASSERT_EQ(seen.ends.size(), k.withFile ? 1u : 0u);
        if (k.withFile) {
            EXPECT_EQ(ToUtf8(seen.offers[0].fileName), name);
            // The file's end counts the bytes of the file, 5,000, and not what travelled, which
            // headers and compression change.
            EXPECT_EQ(seen.ends[0].unitCount, 5000);
            EXPECT_TRUE(FileExists(remote.outDir / "sent" / name));
        }
        // Either the CD or the release reaches the partner, not both: handing the turn over keeps
        // the session alive, releasing ends it.
        const bool released = k.next == Next::Close;
        EXPECT_EQ(seen.changeDirection, !released);
        ASSERT_EQ(seen.end.has_value(), released);
        if (released) {
            EXPECT_EQ(seen.end->reason, AbortReason::releaseInd);
            EXPECT_EQ(Code(seen.end->reasonCode), Code(oftp::EsidReason::Normal));
        }
        EXPECT_TRUE(c.ours.ConnSuccess());
        EXPECT_FALSE(sending.HasFile());
        ProcessEvents();
        // The success event belongs to the end of the session, so a turn that was merely handed
        // back must not raise it. The reports are cleared afterwards so that the next pass starts
        // without this one's.
        EXPECT_EQ(reports.Has(InternalErrors::EndNoError), released);
        reports.internal.clear();
    }
}

TEST_F(Turns, AnEndOfTheTurnWhoseCommandFindsNoBlockIsAFailureOfTheLineAndNoSuccess) {
    // Handed the turn with nothing to say, the speaker ends the session with ESID; else it hands the turn back.
    for (const bool handedOver : {true, false}) {
        SCOPED_TRACE(handedOver ? "ESID" : "CD");
        Call& c = Start(true);
        TFileList files;
        SessionSending sending = Sending();
        sending.Begin(files, SenderTerms(), c.machine->Agreed());
        // Takes blocks until the pool has none left and keeps them, so that the command which
        // would end the turn finds no buffer. They go back at the end of the pass, while the line
        // that they came from still exists.
        std::vector<PooledBlock> held;
        while (PooledBlock block = c.ours.GetMem())
            held.push_back(std::move(block));
        // The handshake has already sent commands, so the check compares with this count and not
        // with zero.
        const std::size_t sent = c.ours.sent.size();

        const TurnStep step = sending.Take(*c.machine, handedOver);

        EXPECT_EQ(c.ours.sent.size(), sent) << "nothing went out";
        // A turn that could not send its last command must not answer Listen or Close, as the
        // partner would know nothing of it. It asks for a disconnect and leaves the report to the
        // session, with the line holding ENOBUFS as its error.
        EXPECT_EQ(step.next, Next::Disconnect);
        EXPECT_TRUE(step.report);
        ASSERT_TRUE(step.end);
        EXPECT_EQ(step.end->reason, AbortReason::netError);
        EXPECT_EQ(c.ours.Outcome().Code(), SocketErrorFromErrno(ENOBUFS));
        EXPECT_FALSE(c.ours.ConnSuccess());
        ProcessEvents();
        EXPECT_FALSE(reports.Has(InternalErrors::EndNoError));
        reports.internal.clear();
    }
}

TEST_F(Turns, AReceiptOwedGoesOutAfterTheFilesAndIsOwedNoLongerOnceItsRtrCame) {
    Call& c = Start(true);
    // Stored before Begin and Take, so that the turn finds it. With no files to send, the receipt
    // is the first thing to go out.
    EERPManager().StoreEERP(remote.keyCode, Owed());
    TFileList files;
    SessionSending sending = Sending();
    sending.Begin(files, SenderTerms(), c.machine->Agreed());

    TurnStep step = sending.Take(*c.machine, false);
    EXPECT_EQ(step.next, Next::Stay) << "the RTR is awaited";
    // While the receipt travels it stays in the queue: a line that broke now would otherwise lose
    // it. Its RTR is what removes it.
    EXPECT_TRUE(EERPManager().HasStoredEERP(remote.keyCode));
    Seen seen;
    step = SendUntilDone(sending, step, seen);

    EXPECT_EQ(step.next, Next::Listen);
    ASSERT_EQ(seen.receipts.size(), 1u);
    EXPECT_EQ(seen.receipts[0].fileName, "ORDERS.2024");
    EXPECT_EQ(seen.receipts[0].timeCount, 3);
    EXPECT_TRUE(seen.changeDirection);
    EXPECT_FALSE(EERPManager().HasStoredEERP(remote.keyCode));
}

// A receipt that the partner confirmed leaves the queue while the next travels, and at the latest as the turn ends,
// also when the line fails with the next: only those that it did not confirm are owed again.
TEST_F(Turns, EachReceiptConfirmedLeavesTheQueueAlsoWhenTheLineFailsWithTheNext) {
    // Date, time and the 3 are those that Owed sets; with another value the lookup below would
    // find nothing, even for a receipt still in the queue.
    const auto id = [](int i) { return VirtualFileId{"ORDERS." + std::to_string(i), "20240203", "040506", 3}; };
    for (const int failsWith : {0, 1, 3}) {
        SCOPED_TRACE(failsWith ? "the line fails with receipt " + std::to_string(failsWith) : "all are confirmed");
        Call& c = Start(true);
        for (int i = 1; i <= 3; ++i) {
            TEERPInfo owed = Owed();
            owed.virtFileName = id(i).name;
            owed.gpid = 80 + i;
            EERPManager().StoreEERP(remote.keyCode, owed);
        }
        TFileList files;
        SessionSending sending = Sending();
        sending.Begin(files, SenderTerms(), c.machine->Agreed());
        int receipts = 0;
        // Runs for each command that we send and counts the receipts among them by the first byte.
        // With failsWith at 0 the comparison never holds, as the count is at least 1 by then, so
        // the line stays up.
        c.ours.onSend = [&](std::string_view command) {
            if (!command.empty() && command.front() == oftp::kEERP && ++receipts == failsWith)
                c.ours.FailWith(ECONNRESET);
        };
        Seen seen;
        const TurnStep step = SendUntilDone(sending, sending.Take(*c.machine, false), seen);
        EXPECT_EQ(step.next, failsWith ? Next::Disconnect : Next::Listen);
        // With failsWith at 3, receipts 1 and 2 were confirmed and are gone while 3 is still owed;
        // at 1 the three are still owed; at 0 none is, because the first operand is already false.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(EERPManager().FindOwedEERP(remote.keyCode, id(i)).has_value(), failsWith && i >= failsWith)
                << id(i).name;
        // Empties the queue of what the broken line left, since the next pass stores receipts
        // under the same names and would find these.
        while (auto left = EERPManager().GetNextEERPtoSend({remote.keyCode}))
            left->Confirm();
        ProcessEvents();
        reports.internal.clear();
    }
}

/// Bytes without runs, so that they go as they are, compressed or not.
std::string Unrepeated(std::size_t size) {
    // Neighbouring bytes differ by 7, or by 8 where i passes a multiple of 251, taken modulo 253,
    // so no byte equals the one before it: i = 250 gives 232 and i = 251 gives 240. The second
    // term also shifts the pattern as it goes on, so that blocks swapped or repeated show up in a
    // comparison.
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) % 253);
    return data;
}

TEST_F(Turns, WhileTheCreditTravelsTheNextWindowIsCodedAndTheDataArrivesWholeAndInOrder) {
    Call& c = Start(true);
    const std::string content = Unrepeated(200'000);
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "CAD.BIG", content));
    SessionSending sending = Sending();
    sending.Begin(files, SenderTerms(), c.machine->Agreed());
    // The credit is counted in blocks: after that many the sender has to wait until the partner
    // grants more.
    const auto window = static_cast<std::size_t>(c.machine->Agreed().credit);
    ASSERT_GT(window, 1u);

    std::string arrived;
    std::vector<std::size_t> heldWhileAwaited;
    TurnStep step = sending.Take(*c.machine, false);
    Seen seen;
    // A loop of its own instead of SendUntilDone, because the data has to be decoded and the
    // credit held back for a few steps.
    for (int i = 0; i < 5000 && step.next == Next::Stay; ++i) {
        OdetteObj& partner = *c.partnerMachine;
        oftp::Indication out = partner.Handle(oftp::Poll{});
        if (auto* data = std::get_if<oftp::DataIndication>(&out)) {
            ASSERT_TRUE(oftp::DecodeDataBlock(data->block->Data(),
                                              [&](BytesView bytes, bool /*endOfRecord*/) { arrived += bytes; }));
            data->block.Reset();
            if (data->creditRequired) {
                // The credit is late: our steps meanwhile code the next window and send nothing.
                const std::size_t sentBefore = c.ours.sent.size();
                // The result of these steps is kept in `step`, so a turn that gave up while
                // waiting ends the loop instead of going unnoticed.
                for (int wait = 0; wait < 3; ++wait)
                    step = sending.Step(*c.machine);
                EXPECT_EQ(c.ours.sent.size(), sentBefore);
                // Nothing is being sent at this point, so the blocks in use on our line are those
                // coded ahead for the next window.
                heldWhileAwaited.push_back(c.ours.BlocksInUse());
                test::Ask(partner, oftp::CreditRequest{});
            }
        } else if (const auto* offered = std::get_if<oftp::StartFileIndication>(&out)) {
            seen.offers.push_back(offered->offer);
            test::Ask(partner, oftp::StartFileResponse{{.accepted = true}});
        } else if (const auto* ended = std::get_if<oftp::CloseFileIndication>(&out)) {
            seen.ends.push_back(ended->end);
            test::Ask(partner, oftp::CloseFileResponse{{.accepted = true}});
        } else if (oftp::Is<oftp::ChangeDirectionIndication>(out)) {
            seen.changeDirection = true;
        }
        step = sending.Step(*c.machine);
    }

    EXPECT_EQ(step.next, Next::Listen);
    ASSERT_EQ(seen.ends.size(), 1u);
    EXPECT_EQ(seen.ends[0].unitCount, static_cast<std::int64_t>(content.size()));
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not 200,000 bytes.
    EXPECT_TRUE(arrived == content) << arrived.size() << " bytes arrived of " << content.size();
    ASSERT_GE(heldWhileAwaited.size(), 3u);
    // What is coded ahead is limited by the window and by kMostReady, whichever is smaller: with a
    // window of 7 and a limit of 4, 4 blocks would be held. The exact number is checked for the
    // first wait, when plenty of the file is left; near its end fewer blocks may remain to be
    // coded.
    EXPECT_EQ(heldWhileAwaited.front(), std::min(window, OutgoingData::kMostReady));
    EXPECT_TRUE(FileExists(remote.outDir / "sent" / "CAD.BIG"));
}

TEST_F(Turns, AFileCutShortWhileItIsSentEndsTheSessionAndStaysToBeSentAgain) {
    Call& c = Start(true);
    // The file has to be larger than what is sent and coded ahead by the first credit; otherwise
    // it would be read to its end before the cut and the sender would have nothing to notice.
    const Path file = test::Spit(remote.outDir / "CAD.BIG", Unrepeated(4'000'000));
    TFileList files;
    files.AddFile(file);
    SessionSending sending = Sending();
    sending.Begin(files, SenderTerms(), c.machine->Agreed());

    TurnStep step = sending.Take(*c.machine, false);
    Seen seen;
    bool cut = false;
    for (int i = 0; i < 5000 && step.next == Next::Stay; ++i) {
        OdetteObj& partner = *c.partnerMachine;
        oftp::Indication out = partner.Handle(oftp::Poll{});
        if (auto* data = std::get_if<oftp::DataIndication>(&out)) {
            data->block.Reset();
            // The file is cut short while the first credit is awaited.
            if (data->creditRequired && !cut) {
                std::filesystem::resize_file(file.native(), 0);
                cut = true;
            }
            // Credit is still granted after the cut, so nothing on the partner's side stops the
            // transfer: the end comes from our sender, which finds less data than it set out to
            // send.
            if (data->creditRequired)
                test::Ask(partner, oftp::CreditRequest{});
        } else if (oftp::Is<oftp::StartFileIndication>(out)) {
            test::Ask(partner, oftp::StartFileResponse{{.accepted = true}});
        } else if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
            seen.end = abort->end;
        }
        step = sending.Step(*c.machine);
    }
    // Our side has stopped, but its ESID may still be on the line; the partner is polled until it
    // has read the reason.
    for (int i = 0; i < 20 && !seen.end; ++i)
        PartnerTakes(seen);

    ASSERT_TRUE(cut);
    EXPECT_EQ(step.next, Next::Disconnect);
    ASSERT_TRUE(seen.end.has_value());
    EXPECT_EQ(Code(seen.end->reasonCode), Code(oftp::EsidReason::LocalEmergencyCloseDown));
    EXPECT_FALSE(c.ours.ConnSuccess());
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(remote.outDir / "sent" / "CAD.BIG"));
}

// A file that the partner took is registered as sent by the time its next offer is out, also when the line fails
// with that offer, and then moves to "sent" with the turn's moves; the file not taken stays.
TEST_F(Turns, AFileTakenIsRegisteredOnceTheNextOfferIsOutAlsoWhenTheLineFailsWithIt) {
    for (const bool lineFails : {false, true}) {
        SCOPED_TRACE(lineFails ? "the line fails with the second offer" : "the second offer goes out");
        // The register in "sent" outlives a pass, so the names differ: with the same name in both,
        // the entry of the first pass would satisfy the check of the second.
        const std::string first = lineFails ? "FAILS.1" : "GOES.1", second = lineFails ? "FAILS.2" : "GOES.2";
        Call& c = Start(true);
        TFileList files;
        SessionSending sending = Sending();
        BeginTwo(sending, files, first, second);
        int offers = 0;
        // 'H' is the first byte of an offer. The count rises whether or not the line is to fail,
        // since the loop below stops at the second offer in both passes.
        c.ours.onSend = [&](std::string_view command) {
            if (!command.empty() && command.front() == 'H' && ++offers == 2 && lineFails)
                c.ours.FailWith(ECONNRESET);
        };

        Seen seen;
        TurnStep step = sending.Take(*c.machine, false);
        for (int i = 0; i < 1000 && step.next == Next::Stay && offers < 2; ++i) {
            PartnerTakes(seen);
            step = sending.Step(*c.machine);
        }
        ASSERT_EQ(offers, 2);
        // Looked at before SettleMoves: the entry in the register and the state in the list must
        // not wait for the move, or a break at this point would leave a file that the partner has
        // to be sent again.
        EXPECT_THAT(test::Slurp(remote.outDir / "sent" / std::string(kSentRegisterName)), testing::HasSubstr(first));
        EXPECT_EQ(files.GetFileLine(0).TransferState(), TFileTransferState::ftsSendSuccess);
        if (lineFails) {
            EXPECT_EQ(step.next, Next::Disconnect);
        } else {
            step = SendUntilDone(sending, step, seen);
            EXPECT_EQ(step.next, Next::Listen);
        }
        // Finishes the moves, which are made apart from the register entry; the checks for files
        // in "sent" need them done.
        sending.SettleMoves();
        EXPECT_TRUE(FileExists(remote.outDir / "sent" / first));
        EXPECT_EQ(FileExists(remote.outDir / "sent" / second), !lineFails);
        EXPECT_EQ(FileExists(remote.outDir / second), lineFails);
        ProcessEvents();
        reports.internal.clear();
    }
}

TEST_F(Turns, TheReportsOfAFileTakenFollowTheNextOfferInTheirOrderOnEveryWayOutOfTheTurn) {
    struct Case {
        const char* name;
        bool lineFails; ///< with the second offer
        bool askForTurn;
        Next next;
        std::vector<std::string> reported;
    };
    // The first file's "end 1" comes before the second file's "start" although it is told only
    // after that offer has left. When the line fails, the second file gets its start and "end 0"
    // with no "accepted", as no answer came. When the partner asks for the turn, no second offer
    // follows, and the end is told without one to wait for.
    const std::vector<Case> cases{
        {"both go",
         false,
         false,
         Next::Listen,
         {"start A.1", "accepted 1", "end 1", "start A.2", "accepted 1", "end 1"}},
        {"the line fails with the second offer",
         true,
         false,
         Next::Disconnect,
         {"start B.1", "accepted 1", "end 1", "start B.2", "end 0"}},
        {"the partner asks for the turn", false, true, Next::Listen, {"start C.1", "accepted 1", "end 1"}},
    };
    // The expected texts name A, B and C, so the cases have to stay in this order.
    char prefix = 'A';
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string first = std::string(1, prefix) + ".1", second = std::string(1, prefix++) + ".2";
        std::vector<std::string> reported;
        // Declared after `reported`, so it is destroyed at the end of the pass before the vector
        // that its handlers write to.
        const auto module = OdetteInterface().RegisterModule({
            .OnStartSendingFile = [&](const FileStart& file) { reported.push_back("start " + file.fileName); },
            .OnSendingStarted = [&](bool ok, int) { reported.push_back("accepted " + std::to_string(int{ok})); },
            .OnEndSendingFile = [&](bool ok, int) { reported.push_back("end " + std::to_string(int{ok})); },
        });
        Call& c = Start(true);
        TFileList files;
        SessionSending sending = Sending();
        BeginTwo(sending, files, first, second);
        int offers = 0;
        // Stays empty when no second offer goes out, which is what the last case expects.
        std::optional<std::vector<std::string>> atSecondOffer;
        c.ours.onSend = [&](std::string_view command) {
            if (command.empty() || command.front() != 'H' || ++offers != 2)
                return;
            // What reached the screen as the second offer leaves: the first file's end is still held back.
            ProcessEvents();
            atSecondOffer = reported;
            if (k.lineFails)
                c.ours.FailWith(ECONNRESET);
        };

        Seen seen;
        seen.askForTurn = k.askForTurn;
        const TurnStep step = SendUntilDone(sending, sending.Take(*c.machine, false), seen);
        // Closing the turn and then running the events brings out whatever is still held back, so
        // the list compared below is complete.
        sending.Close();
        ProcessEvents();

        EXPECT_EQ(step.next, k.next);
        EXPECT_EQ(reported, k.reported);
        if (k.askForTurn)
            EXPECT_FALSE(atSecondOffer);
        else
            EXPECT_EQ(atSecondOffer, (std::vector<std::string>{"start " + first, "accepted 1"}));
        reports.internal.clear();
    }
}

TEST_F(Turns, APartnerGoneBeforeItTookTheFileEndsTheTurnAsFailedAndTheFileStays) {
    Call& c = Start(true);
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"));
    SessionSending sending = Sending();
    sending.Begin(files, SenderTerms(), c.machine->Agreed());

    TurnStep step = sending.Take(*c.machine, false);
    ASSERT_EQ(step.next, Next::Stay) << "the offer is out";
    // The partner's machine has not been polled since the offer went out, so the file is neither
    // accepted nor refused when the line drops.
    c.theirs.DisconnectCall();
    for (int i = 0; i < 100 && step.next == Next::Stay; ++i)
        step = sending.Step(*c.machine);

    EXPECT_EQ(step.next, Next::Disconnect);
    EXPECT_TRUE(step.report) << "the machine tells why";
    ASSERT_TRUE(step.end);
    // The partner's hanging up is told as a drop, unlike the netError of a command that our own
    // line could not send.
    EXPECT_EQ(step.end->reason, AbortReason::disconnectedData);
    EXPECT_FALSE(c.ours.ConnSuccess());
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS"));
    EXPECT_FALSE(FileExists(remote.outDir / "sent" / "ORDERS"));
}

TEST_F(Turns, TheListenerStoresAFileAndAsksForTheTurnAfterItOnlyWhenItHasSomethingToSay) {
    for (const bool wantsTurn : {false, true}) {
        SCOPED_TRACE(wantsTurn ? "something to send" : "nothing to send");
        Call& c = Start(false);
        int asked = 0;
        bool receiptWaiting = false;
        // The captured variables record how the turn asks: once for the file, with the argument
        // telling that its receipt is waiting.
        SessionReceiving receiving = Receiving([&](bool waiting) {
            ++asked;
            receiptWaiting = waiting;
            return wantsTurn;
        });
        receiving.Take();
        const char* name = wantsTurn ? "ORDERS.2" : "ORDERS.1";
        // A default TurnStep stays, which is what makes PartnerAwaits step the receiving turn from
        // the start.
        TurnStep step;
        ASSERT_TRUE(Offer(receiving, step, name));
        EXPECT_TRUE(oftp::Is<oftp::Ready>(c.partnerMachine->Handle(Data("order data"))));
        // The data is unstructured, so there are no records to count, and 10 is the length of
        // "order data". The listener has to find the same number of bytes before it accepts the
        // file.
        test::Ask(*c.partnerMachine, oftp::CloseFileRequest{{.recordCount = 0, .unitCount = 10}});
        const auto closed = PartnerAwaits<oftp::CloseFileConfirm>(receiving, step);

        ASSERT_TRUE(closed);
        EXPECT_TRUE(closed->answer.accepted);
        EXPECT_EQ(closed->changeDirection, wantsTurn);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(receiptWaiting) << "the file's receipt, something to send, is not in the queue yet";
        EXPECT_EQ(test::Slurp(home.inDir / name), "order data");
        EXPECT_FALSE(receiving.Receiving());

        // Asked for in the EFPA, the turn comes with the CD that the partner's machine sends at once.
        if (!wantsTurn)
            test::Ask(*c.partnerMachine, oftp::ChangeDirectionRequest{});
        // The CD is on its way in both passes, either asked for in the EFPA or sent by the request
        // above; a few steps are enough to read it and move on to speaking.
        for (int i = 0; i < 10 && step.next == Next::Stay; ++i)
            step = receiving.Step(*c.machine);
        EXPECT_EQ(step.next, Next::Speak);
    }
}

// The receipt of a file received is queued once our EFPA has left: at the step that the session asks for at once, or as
// the session hands its files over or is freed before that step.
TEST_F(Turns, AReceiptIsQueuedAfterTheEfpaByTheNextStepTheHandOverOrTheSessionsEnd) {
    enum class Then { Step, HandOver, Free };
    // Counts the queue's files on disk. Receipts of earlier passes stay there, so the checks
    // compare with the count taken before the file's end.
    const auto owed = [] { return DirContent(EERPManager().QueueFolder(), "*.eerp").size(); };
    int turn = 0;
    for (const Then then : {Then::Step, Then::HandOver, Then::Free}) {
        SCOPED_TRACE(static_cast<int>(then));
        const std::string name = "ORDERS." + std::to_string(++turn);
        Call& c = Start(false);
        // Held in an optional so that the last case can destroy the turn in the middle of the
        // test.
        std::optional<SessionReceiving> receiving;
        receiving.emplace(c.ours, c.partner, c.group, c.receipts, c.report, c.reportEnd, [](bool) { return false; });
        receiving->Take();
        TurnStep step;
        ASSERT_TRUE(Offer(*receiving, step, name.c_str()));
        EXPECT_TRUE(oftp::Is<oftp::Ready>(c.partnerMachine->Handle(Data("order data"))));
        test::Ask(*c.partnerMachine, oftp::CloseFileRequest{{.recordCount = 0, .unitCount = 10}});
        // Cleared here, so that a time found afterwards was set while the file's end was handled.
        c.ours.stepAt.reset();
        const std::size_t before = owed();
        // The wait polls the partner before it steps our side, so when the confirmation is seen
        // our turn has had no step since the one that sent the EFPA. That is the moment at which
        // the receipt must still be missing from the queue.
        const auto closed = PartnerAwaits<oftp::CloseFileConfirm>(*receiving, step);
        ASSERT_TRUE(closed);
        EXPECT_TRUE(closed->answer.accepted);
        EXPECT_EQ(owed(), before) << "not before the EFPA has left";
        EXPECT_TRUE(c.ours.stepAt) << "a step at once";

        switch (then) {
        case Then::Step: receiving->Step(*c.machine); break;
        case Then::HandOver: receiving->HandOver(false); break;
        case Then::Free: receiving.reset(); break;
        }
        EXPECT_EQ(owed(), before + 1);
    }
}

// The receipt of a file received goes out once its turn comes; the partner's RTR lets the record of received files
// forget it by the session's end, so that a restart does not queue it again.
TEST_F(Turns, AReceiptConfirmedByItsRtrIsNotQueuedAgainAfterARestart) {
    Call& c = Start(false);
    SessionReceiving receiving = Receiving([](bool) { return false; });
    receiving.Take();
    TurnStep step;
    ASSERT_TRUE(Offer(receiving, step, "ORDERS.1"));
    EXPECT_TRUE(oftp::Is<oftp::Ready>(c.partnerMachine->Handle(Data("order data"))));
    test::Ask(*c.partnerMachine, oftp::CloseFileRequest{{.recordCount = 0, .unitCount = 10}});
    ASSERT_TRUE(PartnerAwaits<oftp::CloseFileConfirm>(receiving, step));
    // The receipt can go out only while we speak, so the partner has to give up its turn first.
    test::Ask(*c.partnerMachine, oftp::ChangeDirectionRequest{});
    for (int i = 0; i < 10 && step.next == Next::Stay; ++i)
        step = receiving.Step(*c.machine);
    ASSERT_EQ(step.next, Next::Speak);

    TFileList files;
    SessionSending sending = Sending();
    // The list of files is empty, so the receipt of the file just received is what this turn has
    // to send. It gets there through the receipts and the group that both turns share in the Call.
    sending.Begin(files, SenderTerms(), c.machine->Agreed());
    Seen seen;
    SendUntilDone(sending, sending.Take(*c.machine, false), seen);
    ASSERT_EQ(seen.receipts.size(), 1u);
    EXPECT_EQ(seen.receipts[0].fileName, "ORDERS.1");
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    // Has to come before the restart below, which drops what the record of received files has not
    // written yet, the confirmation included.
    receiving.HandOver(false);

    ReceivedFiles::ForgetUnwritten(); // a restart
    // A new group has nothing in memory and must go by the record on disk; a file still listed
    // there as unconfirmed would have its receipt queued a second time.
    TGroupFileList afterRestart;
    afterRestart.SetOwnKey(home.keyCode);
    EXPECT_FALSE(afterRestart.GetNextEERPToSend(Receipts::All));
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
}

TEST_F(Turns, TheListenerGrantsEachWindowItsCreditAndABadBlockEndsTheSessionKeepingTheDataBeforeIt) {
    for (const bool bad : {false, true}) {
        SCOPED_TRACE(bad ? "the last block of the second window runs past its end" : "every block is whole");
        Call& c = Start(false);
        SessionReceiving receiving = Receiving([](bool) { return false; });
        receiving.Take();
        TurnStep step;
        const char* name = bad ? "CAD.BAD" : "CAD.GOOD";
        ASSERT_TRUE(Offer(receiving, step, name));
        const auto window = static_cast<std::size_t>(c.machine->Agreed().credit);
        // Two whole windows and the beginning of a third: with a window of 7 that is 17 blocks,
        // with credit due after the 7th and the 14th. The three blocks more show that the sender
        // really goes on after the second credit.
        const std::size_t blocks = 2 * window + 3;
        const std::string content = Unrepeated(1000 * blocks);

        std::size_t credits = 0;
        std::optional<oftp::SessionEnd> end;
        const auto stepOurs = [&] {
            if (step.next == Next::Stay)
                step = receiving.Step(*c.machine);
        };
        for (std::size_t block = 0; block < blocks && !end; ++block) {
            oftp::DataRequest data = Data(std::string_view(content).substr(block * 1000, 1000));
            // Appends a header that promises 63 bytes where the command ends. Index 2 * window - 1
            // is the last block of the second window, index 13 for a window of 7, so the fault
            // falls on the very block that credit would be granted for.
            if (bad && block == 2 * window - 1)
                data.block->Room()[data.size++] = 63; // a subrecord of 63 bytes, none of which follow
            // Busy means that this block used up the window; the partner's machine takes no more
            // data until it has said Ready again.
            const bool windowUsedUp = oftp::Is<oftp::Busy>(c.partnerMachine->Handle(std::move(data)));
            stepOurs();
            // The partner sends on only once our credit has come.
            for (int i = 0; i < 100 && windowUsedUp && !end; ++i) {
                oftp::Indication out = c.partnerMachine->Handle(oftp::Poll{});
                if (oftp::Is<oftp::Ready>(out))
                    break;
                // An abort instead of the credit ends both loops: `end` is part of the condition
                // of each.
                if (auto* abort = std::get_if<oftp::AbortIndication>(&out))
                    end = abort->end;
                stepOurs();
            }
            credits += windowUsedUp && !end ? 1 : 0;
        }

        if (!bad) {
            EXPECT_EQ(credits, 2u);
            test::Ask(*c.partnerMachine,
                      oftp::CloseFileRequest{{.recordCount = 0, .unitCount = std::int64_t(content.size())}});
            const auto closed = PartnerAwaits<oftp::CloseFileConfirm>(receiving, step);
            ASSERT_TRUE(closed);
            EXPECT_TRUE(closed->answer.accepted);
            EXPECT_TRUE(test::Slurp(home.inDir / name) == content);
            continue;
        }
        EXPECT_EQ(credits, 1u) << "no credit for the window with the bad block";
        ASSERT_TRUE(end);
        EXPECT_EQ(oftp::Code(end->reasonCode), oftp::Code(oftp::EsidReason::InvalidData));
        EXPECT_EQ(step.next, Next::Disconnect);
        const auto parked = GetRestart(home.inDir);
        ASSERT_TRUE(parked) << "the part received is parked";
        // The bad block counts too, as its 1,000 bytes before the false header were whole: with a
        // window of 7 that makes 14,000 bytes. The restart position is in whole units, so the
        // division rounds down.
        EXPECT_EQ(parked->count, std::int64_t(2 * window * 1000) / RestartRec::kUnitSize)
            << "with every block before the bad one and the whole subrecords of that one";
    }
}

TEST_F(Turns, TheListenerCountsARegularEndAsSuccessAndACutInMidFileAsFailure) {
    for (const bool midFile : {false, true}) {
        SCOPED_TRACE(midFile ? "cut in mid-file" : "released while idle");
        Call& c = Start(false);
        SessionReceiving receiving = Receiving([](bool) { return false; });
        receiving.Take();
        TurnStep step;
        if (midFile) {
            ASSERT_TRUE(Offer(receiving, step, "PARTIAL"));
            test::Ask(*c.partnerMachine, Data("part"));
            // One step takes the data in, so the file is open and partly written when the line
            // drops.
            step = receiving.Step(*c.machine);
            ASSERT_TRUE(receiving.Receiving());
            c.theirs.DisconnectCall();
        } else {
            test::Ask(*c.partnerMachine, oftp::ReleaseRequest{oftp::EsidReason::Normal, {}});
        }
        for (int i = 0; i < 100 && step.next == Next::Stay; ++i)
            step = receiving.Step(*c.machine);

        // Both ways lead to a disconnect that the session has to report; they differ in the
        // reason, in the idle flag and in whether the line counts a success.
        EXPECT_EQ(step.next, Next::Disconnect);
        EXPECT_TRUE(step.report);
        ASSERT_TRUE(step.end);
        EXPECT_EQ(step.end->reason, midFile ? AbortReason::disconnectedData : AbortReason::releaseInd);
        // Tells the report whether a file was under way: a drop while idle is worded differently
        // from one that interrupts a transfer.
        EXPECT_EQ(step.idleListener, !midFile);
        EXPECT_EQ(c.ours.ConnSuccess(), !midFile);
        // Even the cut must leave no file open in the turn.
        EXPECT_FALSE(receiving.Receiving());
        EXPECT_TRUE(c.reported.empty()) << "the session reports the end";
    }
}

} // namespace
} // namespace qx5
