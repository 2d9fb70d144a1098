#include "oftp/protocol/odette_machine.h"

#include "common/support/core_fixture.h"
#include "oftp/support/fake_line.h"
#include "oftp/support/fake_security.h"
#include "oftp/support/machine_steps.h"
#include "platform/clock.h"
#include "platform/network_info.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

namespace qx5 {
namespace {

using test::FakeLine;
using test::FakeSecurity;
using namespace oftp;

TOdetCaps Caps(int bufSize, int window) {
    TOdetCaps caps;
    caps.bufSize = bufSize;
    caps.window = window;
    return caps;
}

/// An initiator and a responder over two joined lines.
class MachinePair {
public:
    MachinePair(char level, int window, int bufSize = 2048, bool authentication = false) {
        FakeLine::Connect(callerLine, calledLine);
        callerTerms = {level, false, authentication, authentication ? &callerSecurity : nullptr};
        calledTerms.authentication = authentication;
        calledTerms.security = authentication ? &calledSecurity : nullptr;
        caps = Caps(bufSize, window);
        called = OdetteObj::InitPassive(calledLine, "O0013CALLED", caps);
    }

    /// The initiator, made on first use so that a test may change its terms before.
    OdetteObj& Caller() {
        if (!caller)
            caller = OdetteObj::InitActive(callerLine, "O0013CALLER", caps, "PWCALLER", callerTerms);
        return *caller;
    }

    /// Asks `machine` for `request`, and keeps how its session ended the first time that it tells so.
    Indication Ask(OdetteObj& machine, Request request) {
        Indication out = machine.Handle(std::move(request));
        std::optional<SessionEnd>& ended = &machine == caller.get() ? callerEnd : calledEnd;
        if (const auto* abort = std::get_if<AbortIndication>(&out); abort && !ended)
            ended = abort->end;
        return out;
    }

    /// Polls both until `machine` says `Wanted`, which it returns; none when it said `AbortIndication` or never did.
    template <typename Wanted>
    std::optional<Wanted> Await(OdetteObj& machine) {
        Caller();
        for (int turn = 0; turn < 1000; ++turn) {
            OdetteObj& other = &machine == caller.get() ? *called : *caller;
            const Indication out = Ask(machine, Poll{});
            if (const auto* wanted = std::get_if<Wanted>(&out))
                return *wanted;
            if (Is<AbortIndication>(out))
                return std::nullopt;
            Ask(other, Poll{});
        }
        return std::nullopt;
    }

    /// Through the start, with the responder at `calledLevel`.
    void Start(char calledLevel, bool negotiable = false) {
        ASSERT_TRUE(Await<ConnectIndication>(*called));
        calledTerms.level = calledLevel;
        calledTerms.negotiable = negotiable;
        // With secure authentication the file phase waits for the handshake.
        const Indication answered = called->Handle(ConnectResponse{"PWCALLED", calledTerms});
        ASSERT_TRUE(calledTerms.authentication ? Is<Busy>(answered) : Is<Ready>(answered));
        ASSERT_TRUE(Await<ConnectConfirm>(Caller()));
    }

    DataRequest Block(std::string_view data) {
        PooledBlock block = callerLine.GetMem();
        std::memcpy(block->Room().data(), data.data(), data.size());
        return {std::move(block), data.size()};
    }

    FakeSecurity callerSecurity, calledSecurity;
    OwnTerms callerTerms, calledTerms;
    TOdetCaps caps;
    FakeLine callerLine{TL3Type::l3tTCPIP, false};
    FakeLine calledLine{TL3Type::l3tTCPIP, true};
    std::unique_ptr<OdetteObj> caller, called;
    std::optional<SessionEnd> callerEnd, calledEnd; ///< how each side's session ended, as its machine first told it
};

/// The end of the session that `out` tells; none when it tells another thing.
std::optional<SessionEnd> EndOf(const Indication& out) {
    if (const auto* abort = std::get_if<AbortIndication>(&out))
        return abort->end;
    return std::nullopt;
}

struct Exchange {
    char level;
    int window;
};

class MachineExchange : public testing::TestWithParam<Exchange> {};

TEST_P(MachineExchange, CarriesAFileWithCreditTheReceiptAndTheEnd) {
    const auto [level, window] = GetParam();
    MachinePair pair(level, window);
    pair.Start(level);
    EXPECT_EQ(pair.caller->Agreed().level, level);
    EXPECT_EQ(pair.called->Agreed().credit, window);
    EXPECT_EQ(pair.callerLine.sent.front().size(), kSSIDLength);

    FileOffer offer;
    offer.fileName = "ORDERS.2024";
    offer.date = "20240203";
    offer.time = "040506";
    offer.timeCount = 7;
    offer.dest = "O0013CALLED";
    offer.orig = "O0013CALLER";
    offer.fileSize1K = 3;
    offer.description = "Bestellung für März";
    ASSERT_TRUE(Is<Busy>(pair.caller->Handle(StartFileRequest{offer})));
    const auto offered = pair.Await<StartFileIndication>(*pair.called);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->offer.fileName, "ORDERS.2024");
    EXPECT_EQ(offered->offer.date, "20240203");
    EXPECT_EQ(offered->offer.timeCount, level >= '4' ? 7 : 1);
    EXPECT_EQ(offered->offer.description, level == '5' ? "Bestellung für März" : "");
    test::Ask(*pair.called, StartFileResponse{{.accepted = true}});
    const auto confirmed = pair.Await<StartFileConfirm>(*pair.caller);
    ASSERT_TRUE(confirmed);
    ASSERT_TRUE(confirmed->answer.accepted);

    const int blocks = 2 * window + 1;
    int received = 0, credits = 0;
    for (int i = 0; i < blocks; ++i) {
        const Indication out = pair.caller->Handle(pair.Block("D\x83"
                                                              "ABC"));
        while (!pair.calledLine.inbox.empty()) {
            Indication in = pair.called->Handle(Poll{});
            auto* data = std::get_if<DataIndication>(&in);
            ASSERT_TRUE(data);
            ++received;
            data->block.Reset();
            if (data->creditRequired) {
                test::Ask(*pair.called, CreditRequest{});
                ++credits;
            }
        }
        if (Is<Busy>(out)) {
            EXPECT_EQ((i + 1) % window, 0);
            ASSERT_TRUE(pair.Await<Ready>(*pair.caller));
        }
    }
    EXPECT_EQ(received, blocks);
    EXPECT_EQ(credits, blocks / window);

    test::Ask(*pair.caller, CloseFileRequest{{0, 9}});
    const auto ended = pair.Await<CloseFileIndication>(*pair.called);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->end.unitCount, 9);
    test::Ask(*pair.called, CloseFileResponse{{.accepted = true}, false});
    const auto closed = pair.Await<CloseFileConfirm>(*pair.caller);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->answer.accepted);

    test::Ask(*pair.caller, ChangeDirectionRequest{});
    ASSERT_TRUE(pair.Await<ChangeDirectionIndication>(*pair.called));
    Receipt receipt;
    receipt.fileName = "ORDERS.2024";
    receipt.date = "20240203";
    receipt.time = "040506";
    receipt.timeCount = 7;
    receipt.dest = "O0013CALLER";
    receipt.orig = "O0013CALLED";
    ASSERT_TRUE(Is<ReceiptSent>(pair.called->Handle(ReceiptRequest{receipt})));
    const auto eerp = pair.Await<ReceiptIndication>(*pair.caller);
    ASSERT_TRUE(eerp);
    EXPECT_FALSE(eerp->receipt.negative);
    EXPECT_EQ(eerp->receipt.fileName, "ORDERS.2024");
    EXPECT_EQ(eerp->receipt.date, "20240203");
    EXPECT_EQ(eerp->receipt.dest, "O0013CALLER");
    // The RTR goes once the session has booked the receipt.
    EXPECT_FALSE(pair.Await<Ready>(*pair.called));
    test::Ask(*pair.caller, ReceiptResponse{});
    ASSERT_TRUE(pair.Await<Ready>(*pair.called));

    if (level >= '4') {
        receipt.negative = true;
        receipt.reasonCode = NerpReason::InvalidDestination;
        receipt.creator = "O0013CALLED";
        test::Ask(*pair.called, ReceiptRequest{receipt});
        const auto nerp = pair.Await<ReceiptIndication>(*pair.caller);
        ASSERT_TRUE(nerp);
        EXPECT_TRUE(nerp->receipt.negative);
        EXPECT_EQ(Code(nerp->receipt.reasonCode), 12);
        test::Ask(*pair.caller, ReceiptResponse{});
        ASSERT_TRUE(pair.Await<Ready>(*pair.called));
    }

    test::Ask(*pair.called, ReleaseRequest{});
    EXPECT_EQ(pair.calledLine.sent.back().size(), level == '1' ? 3u : level == '5' ? 7u : 4u);
    EXPECT_FALSE(pair.Await<Ready>(*pair.caller));
    ASSERT_TRUE(pair.callerEnd);
    EXPECT_EQ(pair.callerEnd->reason, AbortReason::releaseInd);
    EXPECT_EQ(Code(pair.callerEnd->reasonCode), 0);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndCredits, MachineExchange,
                         testing::Values(Exchange{'1', 1}, Exchange{'2', 7}, Exchange{'4', 100}, Exchange{'5', 1},
                                         Exchange{'5', 100}));

TEST(MachineStart, CapsTheOwnCreditAndBufferAndAgreesTheLowerLevel) {
    MachinePair pair('5', 999, 65000);
    pair.callerTerms.negotiable = true;
    pair.Start('4', true);
    EXPECT_EQ(pair.callerLine.sent.front().substr(35, 5), "10000");
    EXPECT_EQ(pair.callerLine.sent.front().substr(44, 3), "100");
    EXPECT_EQ(pair.caller->Agreed().level, '4');
    EXPECT_EQ(pair.called->Agreed().level, '4');
}

struct BadAnswer {
    const char* name;
    std::size_t offset;
    std::string field;
    int esid;
};

class MachineRefusesAnswer : public testing::TestWithParam<BadAnswer> {};

TEST_P(MachineRefusesAnswer, WithTheRightEndSession) {
    const BadAnswer& bad = GetParam();
    FakeLine line;
    auto machine = OdetteObj::InitActive(line, "O0013CALLER", Caps(2048, 10), "PW", {.level = '4'});
    test::Ask(*machine, Poll{});
    line.Receive("IODETTE FTP READY \r");
    test::Ask(*machine, Poll{});
    std::string answer = line.sent.back();
    answer.replace(bad.offset, bad.field.size(), bad.field);
    line.Receive(answer);
    EXPECT_TRUE(Is<AbortIndication>(machine->Handle(Poll{})));
    EXPECT_EQ(line.sent.back(), "F" + std::to_string(100 + bad.esid).substr(1) + "\r") << bad.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MachineRefusesAnswer,
    testing::Values(BadAnswer{"higher credit", 44, "011", 10}, BadAnswer{"zero credit", 44, "000", 10},
                    BadAnswer{"small buffer", 35, "00127", 10}, BadAnswer{"lower level, not negotiable", 1, "2", 10},
                    BadAnswer{"unknown level", 1, "3", 10}, BadAnswer{"letters in a number", 35, "02A48", 6}));

TEST(MachineStart, ResponderRefusesAnUnknownLevelAndZeroCredit) {
    for (const auto& [field, offset, value] :
         std::vector<std::tuple<const char*, std::size_t, std::string>>{{"level", 1, "3"}, {"credit", 44, "000"}}) {
        FakeLine line(TL3Type::l3tTCPIP, true);
        auto machine = OdetteObj::InitPassive(line, "O0013CALLED", Caps(2048, 10));
        test::Ask(*machine, Poll{});
        std::string ssid = "X5O0013CALLER              PW      02048BYYN010N            \r";
        ssid.replace(offset, value.size(), value);
        line.Receive(ssid);
        ASSERT_TRUE(Is<ConnectIndication>(machine->Handle(Poll{}))) << field;
        const Indication answered = machine->Handle(ConnectResponse{"", {.level = '5', .negotiable = true}});
        EXPECT_EQ(line.sent.back().substr(0, 3), "F10") << field;
        // The refusal is the end of the session, and says why.
        const std::optional<SessionEnd> end = EndOf(answered);
        ASSERT_TRUE(end) << field;
        EXPECT_EQ(end->reason, AbortReason::falseSSIDParams) << field;
        EXPECT_EQ(Code(end->reasonCode), Code(EsidReason::Incompatible)) << field;
    }
}

TEST(MachineStart, APartnerThatDemandsSecureAuthenticationIsRefused) {
    FakeLine line(TL3Type::l3tTCPIP, true);
    auto machine = OdetteObj::InitPassive(line, "O0013CALLED", Caps(2048, 10));
    test::Ask(*machine, Poll{});
    line.Receive("X5O0013CALLER              PW      02048BYYN010Y            \r");
    test::Ask(*machine, Poll{});
    const Indication answered = machine->Handle(ConnectResponse{"", {.level = '5'}});
    EXPECT_EQ(line.sent.back().substr(0, 3), "F12");
    const std::optional<SessionEnd> end = EndOf(answered);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, AbortReason::authentNotExpected);
}

TEST(MachineStart, AFirstCommandThatIsNotTheReadyMessageEndsTheStart) {
    FakeLine line;
    auto machine = OdetteObj::InitActive(line, "O0013CALLER", Caps(2048, 10), "PW");
    test::Ask(*machine, Poll{});
    line.Receive("IODETTE FTP READY ");
    const std::optional<SessionEnd> end = EndOf(machine->Handle(Poll{}));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, AbortReason::noOdetteReady);
}

TEST(MachineStart, EvaluateIdSplitsAndStopsAtTheEnd) {
    const auto parts = OdetteObj::EvaluateId("O0013ORGA");
    EXPECT_EQ(parts.icd, "0013");
    EXPECT_EQ(parts.code, "ORGA");
    EXPECT_EQ(parts.subAddress, "");
    EXPECT_EQ(OdetteObj::EvaluateId("O0013ORGANISATION  SUB").subAddress, "SUB");
}

/// A listener in the file phase, fed commands by the test.
struct Listener {
    Listener() {
        machine = OdetteObj::InitPassive(line, "O0013CALLED", Caps(2048, 2));
        test::Ask(*machine, Poll{});
        line.Receive("X5O0013CALLER              PW      02048BYNN002N            \r");
        test::Ask(*machine, Poll{});
        test::Ask(*machine, ConnectResponse{"", {.level = '5'}});
        line.sent.clear();
    }

    static std::string Sfid(std::string_view restart = "00000000000000000", std::string_view descl = "000") {
        oftp::FileOffer offer;
        offer.fileName = "ORDERS";
        offer.date = "20240203";
        offer.time = "040506";
        offer.dest = "O0013CALLED";
        offer.orig = "O0013CALLER";
        std::array<std::uint8_t, 400> room{};
        std::string sfid(reinterpret_cast<char*>(room.data()), oftp::WriteSFID(room, '5', offer));
        sfid.replace(138, 17, restart);
        sfid.replace(162, 3, descl);
        return sfid;
    }

    FakeLine line{TL3Type::l3tTCPIP, true};
    std::unique_ptr<OdetteObj> machine;
};

class ListenerMachine : public testing::Test, protected Listener {};

TEST_F(ListenerMachine, AnswersBrokenCommandsWithInvalidData) {
    for (const std::string& command : {Listener::Sfid().substr(0, 100), Listener::Sfid("00000000000000000", "050"),
                                       Listener::Sfid("0000000000000000X")}) {
        Listener fresh;
        fresh.line.Receive(command);
        const std::optional<SessionEnd> end = EndOf(fresh.machine->Handle(Poll{}));
        ASSERT_TRUE(end);
        EXPECT_EQ(fresh.line.sent.back(), "F06000\r");
        EXPECT_EQ(end->reason, AbortReason::wrongDataBlock);
    }
}

TEST_F(ListenerMachine, RefusesARestartThatWasNotNegotiated) {
    line.Receive(Sfid("00000000000000001"));
    const std::optional<SessionEnd> end = EndOf(machine->Handle(Poll{}));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, AbortReason::noRestartAvail);
    EXPECT_EQ(line.sent.back().substr(0, 3), "F02");
}

TEST_F(ListenerMachine, TakesThePartnersEndOfSessionWithoutAnswering) {
    line.Receive(Sfid());
    ASSERT_TRUE(Is<StartFileIndication>(machine->Handle(Poll{})));
    test::Ask(*machine, StartFileResponse{{.accepted = true}});
    line.sent.clear();
    line.Receive("F05016User canceled it\r");
    const std::optional<SessionEnd> end = EndOf(machine->Handle(Poll{}));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, AbortReason::releaseInd);
    EXPECT_EQ(Code(end->reasonCode), 5);
    EXPECT_EQ(end->description, "User canceled it");
    EXPECT_TRUE(line.sent.empty());
}

TEST(MachinePairs, ACommandThatFindsNoBlockEndsTheSessionAsAFailureOfTheLine) {
    const test::CoreServices services; // the line tells its screen that the pool ran out
    FileOffer offer;
    offer.fileName = "ORDERS";
    Receipt receipt;
    receipt.fileName = "ORDERS";
    // An offer, and a receipt, whose state change alone would already end the session.
    for (const bool sendsReceipt : {false, true}) {
        SCOPED_TRACE(sendsReceipt ? "receipt" : "offer");
        MachinePair pair('5', 15);
        pair.Start('5');
        std::vector<PooledBlock> held;
        while (PooledBlock block = pair.callerLine.GetMem())
            held.push_back(std::move(block));
        pair.callerLine.sent.clear();
        Request request = StartFileRequest{offer};
        if (sendsReceipt)
            request = ReceiptRequest{receipt};
        const std::optional<SessionEnd> end = EndOf(pair.caller->Handle(std::move(request)));
        ASSERT_TRUE(end) << "not waiting for an answer";
        EXPECT_EQ(end->reason, AbortReason::netError);
        EXPECT_EQ(pair.callerLine.Outcome().Code(), SocketErrorFromErrno(ENOBUFS));
        EXPECT_TRUE(pair.callerLine.sent.empty());
    }
}

TEST(MachinePairs, EveryBlockGoesBackToThePoolWhoeverLetsItGo) {
    MachinePair pair('5', 15);
    pair.Start('5');
    // Data offered outside a file is not sent, and its block is not lost.
    const std::size_t sent = pair.callerLine.sent.size();
    EXPECT_FALSE(Is<AbortIndication>(pair.caller->Handle(pair.Block("DX"))));
    EXPECT_EQ(pair.callerLine.sent.size(), sent);
    EXPECT_EQ(pair.callerLine.BlocksInUse(), 0u);

    FileOffer offer;
    offer.fileName = "ORDERS";
    test::Ask(*pair.caller, StartFileRequest{offer});
    ASSERT_TRUE(pair.Await<StartFileIndication>(*pair.called));
    test::Ask(*pair.called, StartFileResponse{{.accepted = true}});
    ASSERT_TRUE(pair.Await<StartFileConfirm>(*pair.caller));
    test::Ask(*pair.caller, pair.Block("D\x83"
                                       "ABC"));
    {
        // The session drops the indication without a word: the block goes with it.
        const Indication received = pair.called->Handle(Poll{});
        ASSERT_TRUE(Is<DataIndication>(received));
        EXPECT_EQ(pair.calledLine.BlocksInUse(), 1u);
    }
    EXPECT_EQ(pair.calledLine.BlocksInUse(), 0u);
    EXPECT_EQ(pair.callerLine.BlocksInUse(), 0u);
}

TEST_F(ListenerMachine, GivesUpAfterTheTimeOut) {
    TestClock clock(Now());
    machine = OdetteObj::InitPassive(line, "O0013CALLED", Caps(2048, 2));
    clock.Advance(std::chrono::seconds(122));
    const std::optional<SessionEnd> end = EndOf(machine->Handle(Poll{}));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->reason, AbortReason::timeout);
}

TEST(MachineCommands, TextsAreCutAtACharacterAndLengthsHoldTheirBytes) {
    std::array<std::uint8_t, 2000> room{};
    oftp::FileRefusal refusal{AnswerReason::EncryptedFileNotAllowed, false, std::string(998, 'a') + "ü"};
    const std::size_t length = oftp::WriteSFNA(room, '5', refusal);
    EXPECT_EQ(length, 7u + 998u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(room.data()), 7), "316N998");
    const oftp::EndSession end = oftp::ReadESID(oftp::Command(reinterpret_cast<const std::uint8_t*>("FAB"), 3), '1');
    EXPECT_EQ(Code(end.reasonCode), 99);
}

TEST(MachineCommands, AnUnsignedOftp2ReceiptCarriesNoHash) {
    std::array<std::uint8_t, 400> room{};
    oftp::Receipt receipt;
    receipt.fileName = "X";
    receipt.fileHash = "0123456789abcdef0123";
    EXPECT_EQ(oftp::WriteReceipt(room, '5', receipt), 110u);
    EXPECT_EQ(oftp::WriteReceipt(room, '1', receipt), 106u);
}

/// Two OFTP 2 machines that demand secure authentication of each other.
struct SecurePair : MachinePair {
    SecurePair() : MachinePair('5', 10, 2048, true) {}
    static std::string Ids(const std::vector<std::string>& commands) {
        std::string ids;
        for (const std::string& command : commands)
            ids += command.front();
        return ids;
    }
};

TEST(SecureAuthentication, ChallengesTheInitiatorFirstAndStartsTheFilePhaseAfterBoth) {
    SecurePair pair;
    pair.Start('5');
    EXPECT_EQ(SecurePair::Ids(pair.callerLine.sent), "XJSA");
    EXPECT_EQ(SecurePair::Ids(pair.calledLine.sent), "IXAJS");
    ASSERT_TRUE(pair.Await<Busy>(*pair.called)) << "the responder listens";

    pair.Ask(*pair.called, Poll{});
    pair.Ask(*pair.caller, ChangeDirectionRequest{});
    ASSERT_TRUE(pair.Await<ChangeDirectionIndication>(*pair.called));
    const Indication sent =
        pair.called->Handle(ReceiptRequest{{.fileName = "ORDERS", .dest = "O0013CALLER", .orig = "O0013CALLED"}, true});
    ASSERT_TRUE(Is<ReceiptSent>(sent));
    EXPECT_FALSE(std::get<ReceiptSent>(sent).signingFailed);
    const auto eerp = pair.Await<ReceiptIndication>(*pair.caller);
    ASSERT_TRUE(eerp);
    EXPECT_EQ(eerp->receipt.signature, "signed ORDERS");
    EXPECT_EQ(pair.callerSecurity.verified, "signed ORDERS");
    EXPECT_FALSE(pair.calledEnd);
}

struct AuthenticationFault {
    const char* name;
    std::function<void(SecurePair&)> spoil;
    AbortReason reason;
    int esid;
    const char* description;
};

class SecureAuthenticationFails : public testing::TestWithParam<AuthenticationFault> {};

TEST_P(SecureAuthenticationFails, EndsTheSessionWithTheReasonOfTheStandard) {
    const AuthenticationFault& fault = GetParam();
    SecurePair pair;
    fault.spoil(pair);
    ASSERT_TRUE(pair.Await<ConnectIndication>(*pair.called));
    pair.calledTerms.level = '5';
    pair.Ask(*pair.called, ConnectResponse{"", pair.calledTerms});
    EXPECT_FALSE(pair.Await<ConnectConfirm>(pair.Caller()));
    const bool byCaller = pair.callerEnd && pair.callerEnd->reason == fault.reason;
    ASSERT_TRUE(byCaller ? pair.callerEnd : pair.calledEnd);
    const SessionEnd& judge = byCaller ? *pair.callerEnd : *pair.calledEnd;
    EXPECT_EQ(judge.reason, fault.reason);
    EXPECT_EQ(Code(judge.reasonCode), fault.esid);
    EXPECT_EQ(judge.description, fault.description);
    const std::string& esid = (byCaller ? pair.callerLine : pair.calledLine).sent.back();
    EXPECT_EQ(esid.substr(0, 3), "F" + std::to_string(fault.esid / 10) + std::to_string(fault.esid % 10));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SecureAuthenticationFails,
    testing::Values(AuthenticationFault{"NoChallenge", [](SecurePair& p) { p.calledSecurity.canChallenge = false; },
                                        AbortReason::secureAuthError, 8, "Cannot generate challenge."},
                    AuthenticationFault{"CannotOpen", [](SecurePair& p) { p.callerSecurity.canOpen = false; },
                                        AbortReason::secureAuthError_Decrypt, 99, "Challenge cannot be decrypted."},
                    AuthenticationFault{"WrongAnswer", [](SecurePair& p) { p.callerSecurity.answerWrong = true; },
                                        AbortReason::secureAuthError, 11, ""},
                    AuthenticationFault{"ResponderAnswersWrong",
                                        [](SecurePair& p) { p.calledSecurity.answerWrong = true; },
                                        AbortReason::secureAuthError, 11, ""},
                    AuthenticationFault{"NoSecurity", [](SecurePair& p) { p.calledTerms.security = nullptr; },
                                        AbortReason::secureAuthError, 8, "Cannot generate challenge."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qx5
