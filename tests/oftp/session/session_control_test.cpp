/*
 * Runs two stations, HOME and REMOTE, against each other over fake lines in one process, and
 * judges each call by the commands in `sent`, the reports, the files left in the folders and the
 * receipts still owed. Exchange drives a call through, and the callback some tests pass to it
 * steps in at a chosen moment, to cut, abort or stop the transfer. Tests about timing use Start
 * instead, and call Server and TimerProc themselves under a TestClock. Reports are queued, so a
 * test that steps a call by hand must run ProcessEvents before it reads them.
 */
#include "jobs/eerp/eerp_manager.h"
#include "oftp/postproc/post_processing.h"
#include "oftp/support/session_fixture.h"
#include "platform/files.h"
#include "platform/network_info.h"

#include <gmock/gmock.h>

#include <cerrno>

namespace qx5 {
namespace {

using test::OftpSession;

/// A receipt that this station owes "REMOTE", for a file it received earlier.
TEERPInfo Owed(TEERPType type, int number = 1) {
    // The number keeps receipts apart: 2 gives the virtual name "ORDERS\2024:2", the physical name
    // "ORDERS_2024_2" and gpid 79. The virtual name holds a backslash and a colon, which not every
    // file system accepts in a file name, so the physical name differs.
    TEERPInfo info;
    info.eerpType = type;
    info.date = "20240203";
    info.time = "040506";
    info.timeExt = 3;
    info.virtFileName = "ORDERS\\2024:" + std::to_string(number);
    info.physFileName = "ORDERS_2024_" + std::to_string(number);
    info.sfid = "O0013REMOTE";
    info.ownSFID = "O0013HOME";
    info.errNum = 34;
    info.errText = "Certificate processing failed.";
    info.fileSize = 10;
    info.gpid = 77 + number;
    return info;
}

bool SentCommand(const test::FakeLine& line, char id) {
    // The first character of a command is its identifier; an empty entry matches no identifier.
    return std::any_of(line.sent.begin(), line.sent.end(), [id](const auto& c) { return !c.empty() && c[0] == id; });
}

TEST_F(OftpSession, OwedReceiptsGoOutAndLeaveTheQueueAfterTheirRTR) {
    AddPartners('5');
    // One receipt of each type, and a job without files: the call has nothing but receipts to
    // carry.
    EERPManager().StoreEERP(remote.keyCode, Owed(TEERPType::EERP, 1));
    EERPManager().StoreEERP(remote.keyCode, Owed(TEERPType::NERP, 2));
    std::vector<ReceiptInfo> received;
    TRegisterModule module;
    module.OnReceivingEERP = [&](const ReceiptInfo& r) { received.push_back(r); };
    module.OnReceivingNERP = [&](const ReceiptInfo& r) { received.push_back(r); };
    auto registration = OdetteInterface().RegisterModule(std::move(module));
    Call call;
    Exchange(call, Job({}));
    EXPECT_FALSE(EERPManager().HasStoredEERP(remote.keyCode));
    // Must stop the test on failure, because the lines below index both entries.
    ASSERT_EQ(received.size(), 2u);
    // Order of arrival is not part of the test. After sorting, entry 0 is the EERP for "...:1" and
    // entry 1 the NERP for "...:2", the one whose reason is checked.
    std::sort(received.begin(), received.end(), [](const auto& a, const auto& b) { return a.virtName < b.virtName; });
    // Name, date, time and counter go back exactly as they came.
    EXPECT_EQ(received[0].virtName, "ORDERS\\2024:1");
    EXPECT_EQ(received[1].reason, 34);
    EXPECT_EQ(received[1].reasonText, "Certificate processing failed.");
    // No file was sent under these names, so the station that gets the receipts finds no match and
    // says so; the call still succeeds.
    EXPECT_TRUE(reports.Has(InternalErrors::FileNotFoundInSent));
    EXPECT_TRUE(call.caller.ConnSuccess());
}

TEST_F(OftpSession, BelowOftp14ANerpWaitsWithoutHoldingUpTheEerps) {
    AddPartners('2');
    // The NERP is stored first, so an EERP that waited its turn behind it would not go out.
    EERPManager().StoreEERP(remote.keyCode, Owed(TEERPType::NERP, 1));
    EERPManager().StoreEERP(remote.keyCode, Owed(TEERPType::EERP, 2));
    Call call;
    Exchange(call, Job({}));
    EXPECT_TRUE(SentCommand(call.caller, 'E'));
    EXPECT_FALSE(SentCommand(call.caller, 'N'));
    // These two checks together show what is left: something is still stored, but no EERP is, so
    // it is the NERP.
    EXPECT_TRUE(EERPManager().HasStoredEERP(remote.keyCode));
    EXPECT_FALSE(EERPManager().EERPAvailable({remote.keyCode}, Receipts::EERPOnly));
}

TEST_F(OftpSession, AReceiptCutOffBeforeItsRTRIsOwedAgain) {
    AddPartners('5');
    EERPManager().StoreEERP(remote.keyCode, Owed(TEERPType::EERP));
    Call call;
    Exchange(call, Job({}), {}, [&] {
        // Wait until the receipt is on its way; cutting earlier would only show that an unsent
        // receipt stays.
        if (!SentCommand(call.caller, 'E'))
            return false;
        // Emptied before the disconnect, so that the called side cannot read the receipt and
        // answer it with an RTR.
        call.called.inbox.clear();
        call.caller.DisconnectCall();
        call.called.DisconnectCall();
        return false;
    });
    EXPECT_TRUE(EERPManager().HasStoredEERP(remote.keyCode));
}

TEST_F(OftpSession, ACallerWithoutAFreeChannelIsAskedToRetryLater) {
    AddPartners('5');
    Call call;
    call.called.SetReject(true);
    Exchange(call, Job({{"ORDERS", "order data"}}));
    // The last command is the end of session: "F" followed by the two-digit reason, here 08.
    EXPECT_EQ(call.called.sent.back().substr(0, 3), "F08");
    EXPECT_THAT(call.called.sent.back(), testing::HasSubstr("Please retry later."));
    EXPECT_TRUE(reports.Has(InternalErrors::noFreeChannelAvailable));
    EXPECT_FALSE(call.caller.ConnSuccess());
    // The refused call must not use up the job's file.
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS"));
}

TEST_F(OftpSession, TheCallerChecksTheAnswerOnlyWhenAskedTo) {
    // The called side answers with "O0013HOME", which is not the ID of "REMOTE".
    AddPartners('5');
    for (const bool check : {false, true}) {
        // Without this, the EndNoError of the first pass would still be there in the second, which
        // expects none.
        reports = {};
        TOdetCaps caps;
        caps.testSSID = check;
        Call call;
        // Each pass has a file name of its own, since the first pass already delivers "ORDERS".
        Exchange(call, Job({{check ? "INVOICE" : "ORDERS", "order data"}}), caps);
        EXPECT_EQ(reports.Has(InternalErrors::EndNoError), !check);
        if (check) {
            EXPECT_EQ(call.caller.sent.back().substr(0, 3), "F03");
            // The called side was already listening when the refusal came: for it, too, the call failed.
            EXPECT_FALSE(call.called.ConnSuccess());
            EXPECT_TRUE(std::any_of(reports.external.begin(), reports.external.end(), [](const auto& e) {
                return e.reason == AbortReason::falseSSIDParams_WrongSSID &&
                       e.text.find("O0013HOME") != std::string::npos;
            }));
        }
        ExpectNoSecret();
    }
}

TEST_F(OftpSession, AUserAbortOfALineThatCannotTakeItsEndSessionIsToldOnlyAsTheUsersAbort) {
    AddPartners('5');
    const auto PartReceived = [&] {
        std::error_code error;
        // A file may vanish between listing and query. file_size then returns the largest possible
        // value, which passes the comparison, so the error has to be tested after it.
        for (const auto& entry : std::filesystem::directory_iterator(home.inDir.native(), error))
            if (entry.is_regular_file(error) && entry.file_size(error) > 50000 && !error)
                return true;
        return false;
    };
    const std::string big = test::Noise(test::kCutFile);
    Call call;
    // The receiving side's socket refuses the ESID of the abort.
    call.called.onSend = [&](std::string_view command) {
        // Only the end of session fails; the commands before it pass, so the transfer runs
        // normally up to the abort.
        if (!command.empty() && command.front() == 'F')
            call.called.FailWith(SocketErrorFromErrno(EPIPE));
    };
    // Holds the external errors that the abort caused. While it has no value, the abort is still
    // to come, which also keeps it from happening twice.
    std::optional<std::vector<ExternalErrorInfo>> byAbort;
    Exchange(call, Job({{"BIG", big}}), {}, [&] {
        if (byAbort || !PartReceived())
            return false;
        // Deliver what is already queued before clearing, or older reports would be counted as the
        // abort's.
        ProcessEvents();
        reports.external.clear();
        call.passive->Shutdown();
        // Shutdown is followed by one turn of the line, in which the abort is carried out, and
        // then by delivery of its reports.
        call.passive->Server();
        ProcessEvents();
        byAbort = reports.external;
        return false;
    });
    // Fails if the file was never seen beyond 50000 bytes, and guards the dereference below.
    ASSERT_TRUE(byAbort);
    EXPECT_THAT(*byAbort, ::testing::IsEmpty()) << (byAbort->empty() ? "" : byAbort->front().text);
    EXPECT_TRUE(reports.Has(InternalErrors::UserDisconnect));
}

TEST_F(OftpSession, AUserAbortParksThePartialFileAndEndsWithReasonFive) {
    AddPartners('5');
    const std::string big = test::Noise(test::kCutFile);
    Call call;
    bool aborted = false;
    Exchange(call, Job({{"BIG", big}}), {}, [&] {
        if (!aborted) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(home.inDir.native(), error)) {
                if (entry.is_regular_file(error) && entry.file_size(error) > 50000 && !error) {
                    // The abort falls in mid-file, once more than 50000 bytes have arrived. The
                    // callback goes on returning false, so the exchange runs on until the call has
                    // ended.
                    call.passive->Shutdown();
                    call.passive->TimerProc();
                    aborted = true;
                }
            }
        }
        return false;
    });
    ASSERT_TRUE(aborted);
    EXPECT_TRUE(std::any_of(call.called.sent.begin(), call.called.sent.end(),
                            [](const auto& c) { return c.rfind("F05", 0) == 0; }));
    EXPECT_TRUE(reports.Has(InternalErrors::UserDisconnect));
    EXPECT_TRUE(reports.Has(InternalErrors::PrepareRestart));
    // The part received must not appear under the real name, where it would pass for a whole file;
    // the restart information records it instead.
    EXPECT_FALSE(FileExists(home.inDir / "BIG"));
    EXPECT_TRUE(FileExists(home.inDir / "~Restart.info"));
}

TEST_F(OftpSession, TheWatchdogReleasesALineWhoseThreadDiedASecondAfterItsFirstLook) {
    TestClock clock(Now());
    AddPartners('5');
    Call call;
    Start(call, Job({{"ORDERS", "order data"}}));
    // Stands for a line thread that has died.
    call.caller.running = false;
    // The first look only starts the wait. The looks at 500 and 999 ms stay silent, and the one at
    // 1000 ms reports.
    call.active->TimerProc();
    clock.Advance(std::chrono::milliseconds(500));
    call.active->TimerProc();
    clock.Advance(std::chrono::milliseconds(499));
    call.active->TimerProc();
    EXPECT_TRUE(call.manager.timeouts.empty());
    clock.Advance(std::chrono::milliseconds(1));
    call.active->TimerProc();
    ASSERT_EQ(call.manager.timeouts.size(), 1u);
    EXPECT_EQ(call.manager.timeouts[0], TTimeoutError::ThreadTerminated);
    ProcessEvents();
    EXPECT_TRUE(reports.Has(InternalErrors::LineThreadExcept));
    // A further look must not report the same dead thread again.
    call.active->TimerProc();
    EXPECT_EQ(call.manager.timeouts.size(), 1u);
}

TEST_F(OftpSession, ASilentPartnerIsGivenUpByTheWatchdogOnce) {
    TestClock clock(Now());
    AddPartners('5');
    Call call;
    TOdetCaps caps;
    caps.timeOut = 30;
    Start(call, Job({{"ORDERS", "order data"}}), caps);
    call.active->Server(); // dials; the partner never answers
    // 40 seconds exceed the time-out of 30. The loop then adds at most 60 looks of 500 ms, so a
    // watchdog that never lets go fails the test instead of hanging it.
    clock.Advance(std::chrono::seconds(40));
    // The manager looks twice a second.
    for (int look = 0; look < 60 && call.manager.released.empty(); ++look) {
        call.active->TimerProc();
        clock.Advance(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(call.manager.released.count(&call.caller), 1u);
    ProcessEvents();
    // Counted exactly, because several looks may follow the time-out and only one may tell the
    // user.
    EXPECT_EQ(std::count_if(reports.external.begin(), reports.external.end(),
                            [](const auto& e) { return e.reason == AbortReason::timeout; }),
              1);
    EXPECT_FALSE(call.caller.GetSuspended());
}

TEST_F(OftpSession, AJobWhosePartnerWasDeletedMakesNoCall) {
    AddPartners('5');
    // Built while the partner still exists; the deletion afterwards leaves the job with a key that
    // leads nowhere.
    JobPtr job = Job({{"ORDERS", "order data"}});
    TOFTPPartnerEdit edit;
    ASSERT_TRUE(edit.SetPartner(remote.keyCode));
    edit.DeleteCurrentSet();
    Call call;
    Exchange(call, job);
    // The line goes back to the manager even though no call was made.
    EXPECT_EQ(call.manager.released.count(&call.caller), 1u);
    EXPECT_TRUE(call.called.sent.empty() || call.called.sent.size() == 1u); // at most the ready message
    EXPECT_TRUE(call.caller.sent.empty());
    EXPECT_FALSE(call.caller.ConnSuccess());
}

TEST_F(OftpSession, TwoSimultaneousCallsGetEachWaitingFileOnce) {
    AddPartners('5');
    // Length and letter differ per file, from 3000 times "a" to 3005 times "f", so a mixed-up or
    // shortened file shows.
    for (int i = 0; i < 6; ++i)
        test::Spit(home.outDir / ("FILE" + std::to_string(i)), std::string(3000 + i, 'a' + i));
    Call first, second;
    // Both calls start before either takes a turn, so they compete for the same six files.
    Start(first, Job({}));
    Start(second, Job({}));
    // Alternating turns interleave the two sessions; the limit ends the test if one never
    // finishes.
    for (int turn = 0; turn < 100000 && !(Done(first) && Done(second)); ++turn) {
        for (Call* call : {&first, &second}) {
            call->active->Server();
            call->passive->Server();
        }
    }
    int received = 0;
    // The files that an application sees: a session's hidden file for its next reception is none of them.
    for (const auto& entry : std::filesystem::directory_iterator(remote.inDir.native()))
        received += entry.is_regular_file() && !IsHiddenTempName(entry.path()) ? 1 : 0;
    EXPECT_EQ(received, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(test::Slurp(remote.inDir / ("FILE" + std::to_string(i))), std::string(3000 + i, 'a' + i));
}

TEST_F(OftpSession, AFileThatNeedsPostProcessingWaitsInBackupAndOwesItsReceiptOnlyAfterwards) {
    GetServices().Add<TOdettePostProcessing>();
    AddPartners('5', {}, [](TOFTPPartnerEdit& p) { p.ChangeSpecialFuncs().ebcDicReceive = true; });
    Call call;
    // These three bytes are "ABC" in EBCDIC, which the conversion must produce.
    Exchange(call, Job({{"ORDERS", "\xC1\xC2\xC3"}}));
    // Received, but the receipt waits for the conversion, which runs after the session.
    EXPECT_TRUE(FileExists(home.inDir / "Backup" / "ORDERS") || FileExists(home.inDir / "ORDERS"));
    EXPECT_TRUE(call.called.ConnSuccess());
    ASSERT_TRUE(RunUntil([&] { return EERPManager().HasStoredEERP(home.keyCode); }));
    // The receipt is stored only after the conversion, so its presence means that the file can be
    // read now.
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), "ABC");
}

/// Whether a file in the making below `folder` has grown beyond `size`; it may be renamed or removed meanwhile.
bool HoldsPartOf(const Path& folder, std::uintmax_t size) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.native(), error)) {
        // As file_size yields a huge number on failure, the error is tested last.
        if (entry.path().filename().string().rfind(".qx5-", 0) == 0 && entry.file_size(error) > size && !error)
            return true;
    }
    return false;
}

TEST_F(OftpSession, ASessionFreedInMidFileParksItAndStillHandsOverTheWholeOnes) {
    GetServices().Add<TOdettePostProcessing>();
    AddPartners('5', {}, [](TOFTPPartnerEdit& p) { p.ChangeSpecialFuncs().ebcDicReceive = true; });
    const Path waiting = home.inDir / "Backup";
    Call call;
    // Bytes without runs, so that they fill many blocks.
    std::string big(test::kCutFile, '\0');
    // Neighbouring bytes differ by 7, or by 8 where i / 251 steps up, modulo 253: byte 250 is 232
    // and byte 251 is 240. No two in a row are equal.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7 + i / 251) % 253);
    // "ORDERS" comes over whole first; the callback then ends the run once the hidden file of
    // "BIG" exceeds 100000 bytes.
    Exchange(call, Job({{"ORDERS", "\xC1\xC2\xC3"}, {"BIG", big}}), {},
             [&] { return std::filesystem::exists(waiting / "BIG") || HoldsPartOf(waiting, 100000); });
    // The program stops: the session goes while the second file is half received.
    call.called.DetachSession();
    for (const auto& entry : std::filesystem::directory_iterator(waiting.native()))
        EXPECT_NE(entry.path().filename().string().rfind(".qx5-", 0), 0u) << entry.path();
    EXPECT_TRUE(FileExists(waiting / "~Restart.info"));
    EXPECT_FALSE(FileExists(home.inDir / "BIG"));
    // The whole file is still converted and its receipt owed, although its session is gone.
    ASSERT_TRUE(RunUntil([&] { return EERPManager().HasStoredEERP(home.keyCode); }));
    EXPECT_EQ(test::Slurp(home.inDir / "ORDERS"), "ABC");
}

} // namespace
} // namespace qx5
