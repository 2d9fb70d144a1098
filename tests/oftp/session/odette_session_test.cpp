#include "common/errors/oftp_errors.h"
#include "jobs/eerp/eerp_manager.h"
#include "oftp/support/session_fixture.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/network_info.h"
#include "support/full_disk.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <set>

namespace qx5 {
namespace {

using test::OftpSession;
using test::Reports;
using test::Slurp;
using test::Spit;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

struct Setting {
    char level;
    int window;
    int bufSize;
    bool compression;
};

class OftpSessionTable : public OftpSession, public testing::WithParamInterface<Setting> {};

TEST_P(OftpSessionTable, DeliversFilesAndReturnsTheirReceipts) {
    const Setting setting = GetParam();
    AddPartners(setting.level);
    TOdetCaps caps;
    caps.window = setting.window;
    caps.bufSize = setting.bufSize;
    caps.compression = setting.compression;
    const std::string big = test::Noise(50000) + std::string(3000, 'x');
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}, {"CAD.BIN", big}, {"EMPTY", ""}}), caps);

    EXPECT_EQ(call.manager.released.size(), 2u);
    EXPECT_TRUE(call.caller.ConnSuccess());
    EXPECT_TRUE(call.called.ConnSuccess());
    EXPECT_EQ(Slurp(home.inDir / "ORDERS"), "order data");
    EXPECT_EQ(Slurp(home.inDir / "CAD.BIN"), big);
    EXPECT_FALSE(FileExists(home.inDir / "EMPTY"));
    EXPECT_TRUE(reports.Has(InternalErrors::EmptyFileError));
    // The receipts came back in the same session: nothing is owed, nothing waits in "sent".
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    EXPECT_TRUE(FileExists(remote.outDir / "backup" / "ORDERS") || FileExists(remote.outDir / "sent" / "backup"));
    EXPECT_FALSE(FileExists(remote.outDir / std::string(kSentFolder) / "CAD.BIN"));
    for (const auto& error : reports.external) {
        if (error.reason != AbortReason::releaseInd || error.number != 0)
            ADD_FAILURE() << error.text;
    }
    ExpectNoSecret();
}

INSTANTIATE_TEST_SUITE_P(LevelsCreditsBuffers, OftpSessionTable,
                         testing::Values(Setting{'1', 1, 128, false}, Setting{'2', 7, 2048, true},
                                         Setting{'4', 100, 10000, false}, Setting{'5', 1, 128, true},
                                         Setting{'5', 100, 10000, true}, Setting{'5', 15, 4096, false}));

/// Whether a file in `folder`, under any name, has grown beyond `size`.
bool Holds(const Path& folder, std::uintmax_t size) {
    // A file in the making may be renamed or removed meanwhile.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.native(), error)) {
        if (entry.is_regular_file(error) && entry.file_size(error) > size && !error)
            return true;
    }
    return false;
}

class OftpSessionRestart : public OftpSession, public testing::WithParamInterface<bool> {};

TEST_P(OftpSessionRestart, ACutInMidFileResumesWithTheRest) {
    const bool callerSends = GetParam();
    AddPartners('5');
    const std::string big = test::Noise(test::kCutFile);
    const Path from = callerSends ? remote.outDir : home.outDir;
    const Path to = callerSends ? home.inDir : remote.inDir;
    Spit(from / "BIG", big);
    // The file stays as it is between the calls: rewritten, it would be another file, sent from 0.
    auto job = [&] { return callerSends ? JobOf(from / "BIG") : Job({}); };
    {
        Call call;
        Exchange(call, job(), {}, [&] {
            if (Holds(to, 100000)) {
                call.caller.DisconnectCall();
                call.called.DisconnectCall();
            }
            return false;
        });
        EXPECT_FALSE(FileExists(to / "BIG"));
        EXPECT_TRUE(FileExists(to / "~Restart.info"));
    }
    reports = {};
    Call call;
    Exchange(call, job());
    EXPECT_TRUE(reports.Has(InternalErrors::DoRestart));
    EXPECT_EQ(Slurp(to / "BIG"), big);
    EXPECT_TRUE(call.caller.ConnSuccess());
    EXPECT_TRUE(call.called.ConnSuccess());
}

INSTANTIATE_TEST_SUITE_P(EachWay, OftpSessionRestart, testing::Bool());

TEST_F(OftpSession, ACallBeforeTheCutOneHasParkedItsPartIsPutOffAndThenGetsOnlyTheRest) {
    AddPartners('5');
    const std::string big = test::Noise(test::kCutFile);
    Spit(remote.outDir / "BIG", big);
    // The caller sees the cut; the called side has not noticed it yet and still holds the part it received.
    Call cut;
    Start(cut, JobOf(remote.outDir / "BIG"));
    for (int turn = 0; turn < 100000 && !Holds(home.inDir, 100000); ++turn) {
        cut.active->Server();
        cut.passive->Server();
    }
    cut.caller.DisconnectCall();
    for (int turn = 0; turn < 100 && !cut.manager.released.contains(&cut.caller); ++turn)
        cut.active->Server();
    cut.caller.DetachSession();
    ASSERT_FALSE(FileExists(home.inDir / "~Restart.info"));
    {
        Call early;
        Exchange(early, JobOf(remote.outDir / "BIG"));
        EXPECT_FALSE(FileExists(home.inDir / "BIG"));
        EXPECT_THAT(reports.all, Contains(HasSubstr("still being received")));
    }

    while (!Done(cut))
        cut.passive->Server();
    ASSERT_TRUE(FileExists(home.inDir / "~Restart.info"));
    reports = {};
    Call again;
    Exchange(again, JobOf(remote.outDir / "BIG"));
    EXPECT_TRUE(reports.Has(InternalErrors::DoRestart));
    EXPECT_EQ(Slurp(home.inDir / "BIG"), big);
    EXPECT_TRUE(again.called.ConnSuccess());
}

TEST_F(OftpSession, ANormalEndWhoseEndSessionBreaksTheLineIsReportedAsAFailure) {
    AddPartners('5');
    Call call;
    // The side that ends the session has its ESID refused by its socket.
    std::vector<test::FakeLine*> broken;
    for (test::FakeLine* line : {&call.caller, &call.called}) {
        line->onSend = [line, &broken](std::string_view command) {
            if (!command.empty() && command.front() == 'F') {
                line->FailWith(SocketErrorFromErrno(EPIPE));
                broken.push_back(line);
            }
        };
    }
    Exchange(call, Job({{"ORDERS", "order data"}}));

    EXPECT_EQ(Slurp(home.inDir / "ORDERS"), "order data");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_FALSE(broken.front()->ConnSuccess());
    EXPECT_TRUE(std::any_of(reports.external.begin(), reports.external.end(),
                            [](const auto& e) { return e.reason == AbortReason::netError; }));
    EXPECT_EQ(call.manager.released.size(), 2u);
}

struct Refusal {
    const char* name;
    std::function<void(TOFTPPartnerEdit&)> remote;
    std::function<void(TOFTPPartnerEdit&)> home;
    bool addOwnId;
    std::function<bool(const Reports&)> reported;
};

class OftpSessionRefusals : public OftpSession, public testing::WithParamInterface<Refusal> {};

TEST_P(OftpSessionRefusals, EndWithoutAFileInTheIncomingFolder) {
    const Refusal& refusal = GetParam();
    AddPartners('5', refusal.remote, refusal.home, refusal.addOwnId);
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}}));
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS")) << refusal.name;
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS")) << refusal.name;
    if (refusal.addOwnId) {
        // A refused start counts as a failed connection on both sides.
        EXPECT_FALSE(call.caller.ConnSuccess()) << refusal.name;
        EXPECT_FALSE(call.called.ConnSuccess()) << refusal.name;
    }
    EXPECT_TRUE(refusal.reported(reports)) << refusal.name;

    EXPECT_EQ(call.manager.released.size(), 2u) << refusal.name;
    ExpectNoSecret();
}

INSTANTIATE_TEST_SUITE_P(
    Table, OftpSessionRefusals,
    testing::Values(Refusal{"password",
                            [](TOFTPPartnerEdit& p) { p.SetOwnPassword("WRONGPW"); },
                            {},
                            true,
                            [](const Reports& r) { return r.Has(InternalErrors::WrongPassword); }},
                    Refusal{"unknown ID",
                            {},
                            [](TOFTPPartnerEdit& p) { p.SetSSID("O0013SOMEBODY"); },
                            true,
                            [](const Reports& r) { return r.Has(InternalErrors::WrongOdetteID); }},
                    Refusal{"level", [](TOFTPPartnerEdit& p) { p.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N'); },
                            [](TOFTPPartnerEdit& p) {
                                p.SetFlagsField(PartnerFlag::ProtocolLevel, '4');
                                p.SetFlagsField(PartnerFlag::ProtocolNegotiable, 'N');
                            },
                            true,
                            [](const Reports& r) {
                                return std::any_of(r.external.begin(), r.external.end(), [](const auto& e) {
                                    return e.reason == AbortReason::falseSSIDParams;
                                });
                            }},
                    Refusal{"foreign destination",
                            {},
                            {},
                            false,
                            [](const Reports& r) { return r.Has(InternalErrors::InvalidDestination); }}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(OftpSession, AnUnknownCallerIsToldOfASimilarIdOnlyWhenThereIsOne) {
    // The called side looks among the partners of the line's transport; here it has none of them.
    const auto overTls = [](TOFTPPartnerEdit& p) { p.SetL3Type(TL3Type::l3tTLS); };
    AddPartners('5', overTls, overTls);
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}}));
    const auto refusal = std::find_if(reports.internal.begin(), reports.internal.end(),
                                      [](const auto& e) { return e.code == InternalErrors::WrongOdetteID; });
    ASSERT_NE(refusal, reports.internal.end());
    EXPECT_EQ(refusal->parts.Joined(), "\"O0013HOME················\"||\"\"");
    EXPECT_THAT(InternalErrorToString(refusal->errorClass, refusal->code, refusal->parts),
                testing::Not(testing::HasSubstr("similar")));
}

TEST_F(OftpSession, AFullDiskGivesNoReceiptAndNoFile) {
    AddPartners('5');
    Call call;
    JobPtr job = Job({{"BIG", test::Noise(60000)}});
    {
        test::FileSizeLimit limit(20000);
        Exchange(call, std::move(job));
    }
    EXPECT_FALSE(FileExists(home.inDir / "BIG"));
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    EXPECT_TRUE(FileExists(remote.outDir / "BIG"));
    // A file that finds no room is too big (RFC 5024, 5.3.6): the partner may send it again later.
    EXPECT_TRUE(std::any_of(reports.external.begin(), reports.external.end(), [](const auto& e) {
        return e.reason == AbortReason::fileTransferFailed && e.number == 6;
    }));
    // The operator reads the real reason, in the session's report and in the operation log, whose errors also reach
    // the service's journal when the transfer protocol cannot be written on the full disk.
    const auto noRoom = [](const std::string& text) {
        return text.find("\"BIG\" could not be stored for want of disk space in") != std::string::npos;
    };
    EXPECT_TRUE(std::ranges::any_of(reports.all, noRoom)) << ::testing::PrintToString(reports.all);
    EXPECT_TRUE(std::ranges::any_of(Log().Errors(), noRoom)) << ::testing::PrintToString(Log().Errors());
}

TEST_F(OftpSession, AFileThatCannotBeRecordedIsNotTakenAndTheOperatorReadsWhyWithoutAClassName) {
    AddPartners('5');
    // The record of received files cannot be written where its folder should be.
    Spit(DirMan().Decode("$DATA$\\Received"), "no folder");
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}}));
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS"));
    const auto stored = std::ranges::find(reports.internal, InternalErrors::FileAccessError, &InternalErrorInfo::code);
    ASSERT_NE(stored, reports.internal.end());
    EXPECT_THAT(stored->parts.Joined(), testing::StartsWith("[local] "));
    EXPECT_THAT(stored->parts.Joined(), testing::Not(testing::HasSubstr("Error]")));
}

// The partner forgets a receipt once it has our RTR: by then the file that the receipt names has left "sent", so that
// a crash in between leaves no file there waiting for a receipt that never comes again.
TEST_F(OftpSession, AReceiptIsBookedBeforeItsRtrGoes) {
    AddPartners('5');
    Call call;
    std::vector<bool> bookedAtRtr;
    call.caller.onSend = [&](std::string_view command) {
        if (command.starts_with("P"))
            bookedAtRtr.push_back(FileExists(remote.outDir / "backup" / "ORDERS"));
    };
    Exchange(call, Job({{"ORDERS", "order data"}}));
    EXPECT_EQ(bookedAtRtr, std::vector<bool>{true});
    EXPECT_FALSE(FileExists(remote.outDir / "sent" / "ORDERS"));
}

TEST_F(OftpSession, ANameTakenInTheIncomingFolderGetsARunningNumber) {
    AddPartners('5');
    Spit(home.inDir / "ORDERS", "older");
    Call call;
    Exchange(call, Job({{"ORDERS", "newer"}}));
    EXPECT_EQ(Slurp(home.inDir / "ORDERS"), "older");
    EXPECT_TRUE(reports.Has(InternalErrors::ieLocalFileRenamed));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(home.inDir.native()))
        found = found || (entry.path().filename().string().rfind("ORDERS~", 0) == 0 && Slurp(entry.path()) == "newer");
    EXPECT_TRUE(found);
}

struct FormatCase {
    TOdetFileFormat format;
    int recordSize;
    char level;
    std::string sent;
    std::string received;
};

class OftpSessionFormats : public OftpSession, public testing::WithParamInterface<FormatCase> {};

TEST_P(OftpSessionFormats, RecordsArriveAsTheFormatSays) {
    const FormatCase& setting = GetParam();
    AddPartners(setting.level, [&](TOFTPPartnerEdit& p) {
        p.ChangeSpecialFuncs().fileFormat = setting.format;
        p.ChangeSpecialFuncs().maxRecSize = setting.recordSize;
    });
    Call call;
    Exchange(call, Job({{"RECORDS", setting.sent}}));
    EXPECT_EQ(test::Slurp(home.inDir / "RECORDS"), setting.received);
    EXPECT_TRUE(call.caller.ConnSuccess());
}

INSTANTIATE_TEST_SUITE_P(Formats, OftpSessionFormats,
                         testing::Values(FormatCase{TOdetFileFormat::offVariable, 80, '5', "AB\nC\n", "AB\r\nC\r\n"},
                                         FormatCase{TOdetFileFormat::offVariable, 80, '1', "AB\nC\n", "AB\r\nC\r\n"},
                                         FormatCase{TOdetFileFormat::offFixed, 4, '4', "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
                                         FormatCase{TOdetFileFormat::offText, 0, '2', "line one\nline two\n",
                                                    "line one\nline two\n"}));

} // namespace
} // namespace qx5
