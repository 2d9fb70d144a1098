/*
 * Drives the file phase, a receiving file transfer, the receipt exchange and the end of a session
 * directly, without a socket or a whole protocol machine. A test puts the partner's commands into
 * `FakeLine` with `Receive`, calls `Step`, and compares the returned event with what the line has
 * sent and with the reason kept in the session's end record. The receipt table works without a
 * line and takes its signatures from a fake.
 */
#include "oftp/protocol/file_phase.h"

#include "oftp/support/fake_line.h"
#include "oftp/support/fake_security.h"

#include <gmock/gmock.h>

namespace qx5::oftp {
namespace {

/// A file phase at OFTP 2 over a line without a socket, with the parts that a machine would give it.
struct Phase {
    Phase() { agreed.level = kLevel20; }

    // Plays the partner: the answer is encoded by `WriteSFPA` at the agreed level, and its return
    // value is the number of bytes used in `room`.
    std::string Answer(std::int64_t restartCount) const {
        std::array<std::uint8_t, 64> room{};
        return std::string(reinterpret_cast<char*>(room.data()), WriteSFPA(room, agreed.level, restartCount));
    }

    // The order of these members matters: each one is built from members above it, from `line` up
    // to `files`.
    test::FakeLine line;
    MachineLink link{line};
    TTimeoutTimer timer{120};
    EndOfSession ending{link, timer};
    Agreement agreed{.credit = 2, .restart = true};
    MachineParts parts{link, timer, ending, agreed};
    FilePhase files{parts};
};

struct Restart {
    std::int64_t answered;
    bool accepted;
};

class FilePhaseRestart : public testing::TestWithParam<Restart> {};

// The file is offered from position 100. Answers of 0, 40 and 100 are confirmed with the partner's
// own position, while 101 lies beyond the offer and ends the session with an "F02" command.
TEST_P(FilePhaseRestart, ThePartnerMayResumeAtOrBeforeTheOfferedPositionOnly) {
    const auto [answered, accepted] = GetParam();
    Phase phase;
    phase.files.Begin(true, nullptr);
    phase.files.Take(StartFileRequest{{.fileName = "ORDERS", .restartPos = 100}});
    EXPECT_EQ(phase.files.Step(UserIn::f_start_file_rq), UserOut::f_busy);
    EXPECT_EQ(phase.line.sent.back().front(), kSFID);

    phase.line.Receive(phase.Answer(answered));
    const UserOut out = phase.files.Step(UserIn::f_none);
    if (!accepted) {
        EXPECT_EQ(out, UserOut::f_abort_ind);
        EXPECT_EQ(phase.ending.Record().reason, AbortReason::wrongRestart);
        EXPECT_EQ(phase.line.sent.back().substr(0, 3), "F02");
        return;
    }
    ASSERT_EQ(out, UserOut::f_start_file_cf);
    const auto confirmed = phase.files.Tell(out);
    ASSERT_TRUE(confirmed);
    const FileAnswer& answer = std::get<StartFileConfirm>(*confirmed).answer;
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.restartPos, answered);
}

INSTANTIATE_TEST_SUITE_P(Positions, FilePhaseRestart,
                         testing::Values(Restart{0, true}, Restart{40, true}, Restart{100, true}, Restart{101, false}));

TEST(FileTransfer, AReceivedFileAsksForCreditOnceItsWindowIsUsedAndRefusesDataWithoutIt) {
    Phase phase;
    FileTransfer file(phase.parts);
    std::array<std::uint8_t, 400> room{};
    const std::string sfid(reinterpret_cast<char*>(room.data()), WriteSFID(room, kLevel20, {.fileName = "ORDERS"}));
    phase.line.Receive(sfid);
    MachineLink::Arrival offer = phase.link.Read();
    ASSERT_TRUE(offer.command);
    EXPECT_EQ(file.Offered(*offer.command), UserOut::f_start_file_ind);
    offer.command.reset();
    file.Answer({.accepted = true});
    EXPECT_EQ(file.Step(UserIn::f_start_file_rs), UserOut::f_busy);
    EXPECT_EQ(phase.line.sent.back().front(), kSFPA);

    for (const bool last : {false, true}) {
        // 0x83 is a subrecord header: the top bit marks the end of a record and the low bits give
        // the length 3. The literal is split because "\x83ABC" would be read as one long hex
        // escape.
        phase.line.Receive("D\x83"
                           "ABC");
        ASSERT_EQ(file.Step(UserIn::f_none), UserOut::f_data_ind);
        // The agreed credit is 2. The first block leaves 1, so nothing is required yet; the second
        // leaves 0, and credit must be given before more data may come.
        EXPECT_EQ(file.CreditRequired(), last);
        EXPECT_TRUE(file.TakeHeld());
    }
    phase.line.Receive("D\x83"
                       "ABC");
    EXPECT_EQ(file.Step(UserIn::f_none), UserOut::f_abort_ind) << "the partner had no credit left";
    EXPECT_EQ(phase.ending.Record().reason, AbortReason::wrongDataBlock);
    EXPECT_EQ(phase.line.sent.back().substr(0, 3), "F02");
    // The refused block has to be given back as well, not only those that were taken with
    // `TakeHeld`.
    EXPECT_EQ(phase.line.BlocksInUse(), 0u);
}

struct Signing {
    const char* name;
    char level;
    bool negative;
    bool withSecurity;
    std::optional<std::size_t> signatureSize;
    bool sent;
    bool signedReceipt;
    bool signingFailed;
};

class ReceiptSigning : public testing::TestWithParam<Signing> {};

TEST_P(ReceiptSigning, SignsAtOftp2WhatFitsAndSaysWhenItCouldNot) {
    const Signing& signing = GetParam();
    test::FakeSecurity security;
    security.signatureSize = signing.signatureSize;
    ReceiptExchange receipts;
    // Longer than a receipt may carry: of the 30 characters the first 25 must remain.
    const AnsiString dest(30, 'D');
    receipts.Request({{.negative = signing.negative, .fileName = "ORDERS", .dest = dest}, true});
    const std::optional<Receipt> out = receipts.Outgoing(signing.level, signing.withSecurity ? &security : nullptr);
    ASSERT_EQ(out.has_value(), signing.sent);
    if (out) {
        EXPECT_EQ(out->dest, dest.substr(0, 25));
        EXPECT_EQ(!out->signature.empty(), signing.signedReceipt);
        EXPECT_EQ(receipts.Current().signature, out->signature);
    }
    // Asked in every row, also where no receipt was sent. Reading the mark clears it, which the
    // second call checks.
    EXPECT_EQ(receipts.TakeSigningFailed(), signing.signingFailed);
    EXPECT_FALSE(receipts.TakeSigningFailed()) << "told once";
}

// A signature of a whole block's capacity leaves no room for the rest of the receipt, so it goes
// out unsigned and the failure is told. Below level '5' a missing signature is no failure, and at
// level '2' a negative receipt is not sent at all.
INSTANTIATE_TEST_SUITE_P(Table, ReceiptSigning,
                         testing::Values(Signing{"Signed", '5', false, true, {}, true, true, false},
                                         Signing{"SignatureTooBig", '5', false, true, DataBlock::kCapacity, true, false,
                                                 true},
                                         Signing{"NoSecurity", '5', true, false, {}, true, false, true},
                                         Signing{"NotBelowOftp2", '4', false, true, {}, true, false, false},
                                         Signing{"NoNerpBelow14", '2', true, true, {}, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndOfSession, AReleaseSendsItsEsidWaitsForTheLineAndHangsUpAgainAfterTheWait) {
    // Created before `phase`, so that the timer in it runs on the test's clock from the start.
    TestClock clock(Now());
    Phase phase;
    phase.ending.SetDisconnectWait(4);
    phase.ending.Record().reasonCode = EsidReason::LocalEmergencyCloseDown;
    phase.ending.Record().description = "bye";
    EXPECT_EQ(phase.ending.Release(kLevel20), UserOut::f_busy);
    // Built from the record filled in above: F, the reason 05, the length 003 of "bye", the text
    // and a carriage return. The record must therefore be complete before `Release`.
    EXPECT_EQ(phase.line.sent.back(), "F05003bye\r");
    ASSERT_TRUE(phase.ending.Ending());

    phase.line.Receive("T");
    EXPECT_EQ(phase.ending.Step(), UserOut::f_busy) << "what still arrives is dropped";
    EXPECT_EQ(phase.line.BlocksInUse(), 0u);
    EXPECT_EQ(phase.line.disconnects, 0);
    clock.Advance(std::chrono::seconds(121)); // the dropped command restarted the time-out
    // 121 seconds exceed the timer's 120, so this step hangs up. It counts as a normal end: the
    // reason stays `noAbort` until the next step finds the line down.
    EXPECT_EQ(phase.ending.Step(), UserOut::f_ready);
    EXPECT_EQ(phase.line.disconnects, 1);
    EXPECT_EQ(phase.ending.Record().reason, AbortReason::noAbort);
    EXPECT_EQ(phase.ending.Step(), UserOut::f_abort_ind) << "the line is down";
    EXPECT_EQ(phase.ending.Record().reason, AbortReason::disconnectedData);
}

} // namespace
} // namespace qx5::oftp
