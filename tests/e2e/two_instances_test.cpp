#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "engdat/engdat_forward.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/engpart/engpart_incoming_list.h"
#include "engdat/engpart/engpart_merge.h"
#include "engdat/engpart_send_sheet.h"
#include "engdat/register_engdat.h"
#include "foundation/xml_helpers.h"
#include "jobs/list/job_file.h"
#include "jobs/list/job_list.h"
#include "jobs/list/job_schedule.h"
#include "jobs/register.h"
#include "oftp/setup/own_comm_setup.h"
#include "partners/mandant_manager.h"
#include "partners/oftp_partner_read.h"
#include "partners/register.h"
#include "partners/setup/comm_setup.h"
#include "partners/support/test_partner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/net/blocking_tcp.h"
#include "remote/message_hub.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// What a station needs for OFTP 2 over TLS with files and receipts secured: the issuer that both trust, its own
/// certificate for every use, and its partner's.
struct Secured {
    const Identity& authority;
    const Identity& own;
    const Identity& partner;
};

/// Gives `qx5` the own Odette ID "O0013<own>", one partner `partner` at `address`, and a rule that sends whatever
/// is dropped into "$DATA$\Drop" to that partner. With `secured`, the partner is called over TLS, with secure
/// authentication, and files go signed, compressed and encrypted with signed receipts.
TestPartner Prepare(const Instance& qx5, const std::string& own, const std::string& partner, const std::string& address,
                    const Secured* secured = nullptr, const std::function<void(const TestPartner&)>& more = {}) {
    CoreServices data;
    RegisterPartners(data.GetServices());
    if (secured)
        StartSecurity(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi(own), "");
    const TestPartner added = AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) {
        record.SetAddress(secured ? address + ":6619" : address);
        if (!secured)
            return;
        record.SetL3Type(TL3Type::l3tTLS);
        record.ChangeSpecialFuncs().noDomainValidation = true;
        record.SetFlagsField(PartnerFlag::OdetteAuthentication, '1');
        record.SetFlagsField(PartnerFlag::CipherSuite, '4');
        for (const auto flag : {PartnerFlag::OutFileSecurity, PartnerFlag::OutFileOptions, PartnerFlag::InFileSecurity,
                                PartnerFlag::InFileOptions})
            record.SetFlagsField(flag, '3');
    });
    if (secured) {
        using enum TCertUsage;
        const TCertUsageSet all{cuOFTP2_TLS, cuOFTP2_Authentication, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning,
                                cuOFTP2_EERPSigning};
        CertDB().AddCertificate(secured->authority.cert, TCertDBStore::csUserCA);
        CertDB().SetOwnCert(secured->own.cert, 0, {cuOFTP2_TLS}); // the station's, for all its own IDs
        CertDB().SetOwnCert(secured->own.cert, 0, all - TCertUsageSet{cuOFTP2_TLS});
        CertDB().AddPartnerCert(added.keyCode, all, {}, std::nullopt, secured->partner.cert);
    }
    data.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                 added.keyCode));
    if (more)
        more(added);
    data.Restart();
    std::filesystem::create_directories(qx5.Root());
    ShellOutput("cp -a . " + ShellQuote(qx5.Root().native()), data.Root());
    const Path relative = std::filesystem::relative(added.inDir, data.Root());
    return {added.keyCode, qx5.Root() / relative, qx5.Root() / std::filesystem::relative(added.outDir, data.Root())};
}

TEST(TwoInstances, ExchangeFilesWithTheirReceipts) {
    Instance sender;
    Instance receiver;
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();

    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back(Format("FILE%02d", i));
        Spit(sender.Root() / "Drop" / names.back(), std::string(2048, static_cast<char>('a' + i)));
    }
    const auto arrived = [&] { return DirContent(fromSender.inDir) == names; };
    ASSERT_TRUE(WaitUntil(arrived, std::chrono::seconds(120))) << sender.Output() << receiver.Output();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Slurp(fromSender.inDir / names[i]), std::string(2048, static_cast<char>('a' + i)));
    // Each sent file moves to "backup" once its receipt is in.
    ASSERT_TRUE(WaitUntil([&] { return DirContent(toReceiver.outDir / "backup") == names; }, std::chrono::seconds(120)))
        << sender.Output();
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
}

// The receiver is killed again and again in mid-stream of small files. After each start the sender's next call
// brings what waits: every file arrives once, under its own name and whole, and every receipt reaches "backup" once.
// A killed sender is no row of this: it loads the job it was running as failed, for the operator to send again.
TEST(TwoInstances, SmallFilesThroughKillsOfTheReceiverArriveOnceWithEveryReceipt) {
    if (!std::getenv("QX5_SLOW_TESTS"))
        GTEST_SKIP() << "takes two minutes; set QX5_SLOW_TESTS to run it";
    Instance sender;
    Instance receiver;
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();

    std::vector<std::string> names;
    const auto contentOf = [](std::size_t file) { return std::string(2048, static_cast<char>('a' + file % 26)); };
    const auto drop = [&](int count) {
        const Path aside = sender.Root() / "aside";
        std::filesystem::create_directories(aside);
        std::filesystem::create_directories(sender.Root() / "Drop");
        std::vector<std::string> batch;
        for (int i = 0; i < count; ++i) {
            Spit(aside / Format("F%04zu", names.size()), contentOf(names.size()));
            batch.push_back(Format("F%04zu", names.size()));
            names.push_back(batch.back());
        }
        for (const std::string& name : batch)
            std::filesystem::rename(aside / name, sender.Root() / "Drop" / name);
    };
    const auto arrivedCount = [&] {
        std::size_t count = 0;
        for (const std::string& name : DirContent(fromSender.inDir))
            count += name.starts_with("F") ? 1 : 0;
        return count;
    };
    // Each kill comes after a different number of files of its batch.
    for (const std::size_t killAfter : {7U, 23U, 41U, 3U, 60U}) {
        const std::size_t before = arrivedCount();
        drop(75);
        ASSERT_TRUE(WaitUntil([&] { return arrivedCount() >= before + killAfter; }, std::chrono::seconds(120)))
            << sender.Output() << receiver.Output();
        receiver.Kill();
        ASSERT_TRUE(receiver.Start()) << receiver.Output();
    }
    // A last batch calls once more for what the killed sessions left.
    drop(5);
    const auto allArrived = [&] { return DirContent(fromSender.inDir) == names; };
    EXPECT_TRUE(WaitUntil(allArrived, std::chrono::seconds(240))) << DirContent(fromSender.inDir).size();
    const std::vector<std::string> arrived = DirContent(fromSender.inDir);
    std::vector<std::string> extra;
    std::ranges::set_difference(arrived, names, std::back_inserter(extra));
    EXPECT_THAT(extra, testing::IsEmpty()) << "stored twice or under another name";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (FileExists(fromSender.inDir / names[i])) {
            EXPECT_EQ(Slurp(fromSender.inDir / names[i]), contentOf(i)) << names[i];
        }
    }
    const auto allBackedUp = [&] { return DirContent(toReceiver.outDir / "backup") == names; };
    EXPECT_TRUE(WaitUntil(allBackedUp, std::chrono::seconds(240)))
        << DirContent(toReceiver.outDir / "backup").size()
        << " in backup, in sent: " << DirContent(toReceiver.outDir / "sent").size();
    EXPECT_THAT(Slurp(sender.Root() / "Log/QX-Protocol.txt"),
                testing::Not(testing::HasSubstr("which is not among the sent files")))
        << "a receipt came twice";
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
    // The kills cut sessions off with a spare made in the receipt queue; each start removes what they left.
    std::vector<std::string> spares;
    for (const auto& entry : std::filesystem::directory_iterator((receiver.Root() / "EERP").native()))
        if (IsHiddenTempName(entry.path()))
            spares.push_back(entry.path().filename());
    EXPECT_THAT(spares, testing::IsEmpty());
}

/// What a reception leaves below `in` besides its files: data under a hidden name, parked parts, their restart file.
std::vector<std::string> LeftOver(const Path& in) {
    std::vector<std::string> left;
    for (const Path& folder : {in, in / "Backup"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder.native(), error)) {
            const std::string name = entry.path().filename();
            if (entry.is_regular_file() && name != "ExtFileFlags.ini" &&
                (name.starts_with(".") || name.starts_with("~")))
                left.push_back(entry.path());
        }
    }
    return left;
}

/// The size of the largest file under a hidden name in `folder`: a reception under way.
std::uintmax_t Receiving(const Path& folder) {
    std::uintmax_t largest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.native(), error))
        if (entry.path().filename().native().starts_with("."))
            largest = std::max(largest, entry.file_size(error));
    return largest;
}

// The receiver is killed and then stopped in the middle of a large file, then killed while small files stream in
// after it. The partner calls again each time: the large file arrives once and whole, every small one once, every
// receipt comes back, and the receiver's incoming folder holds nothing else, neither the data of a cut-off reception
// nor a file made for one that never came.
TEST(TwoInstances, ALargeFileThroughAKillAndAStopOfTheReceiverArrivesOnceWholeAndLeavesNothingBehind) {
    if (!std::getenv("QX5_SLOW_TESTS"))
        GTEST_SKIP() << "takes minutes; set QX5_SLOW_TESTS to run it";
    Instance sender;
    Instance receiver;
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();
    const Path aside = sender.Root() / "aside";
    std::filesystem::create_directories(aside);
    std::filesystem::create_directories(sender.Root() / "Drop");
    const Path original = aside / "original";
    ShellOutput("head -c 1073741824 /dev/urandom > " + ShellQuote(original.native()));
    std::filesystem::copy_file(original, aside / "LARGE");
    std::filesystem::rename(aside / "LARGE", sender.Root() / "Drop" / "LARGE");
    std::vector<std::string> names{"LARGE"};
    // A file dropped after each start makes the sender call again, and the large file comes with it.
    const auto callAgain = [&] {
        names.push_back(Format("CALL%zu", names.size()));
        Spit(sender.Root() / "Drop" / names.back(), names.back());
    };
    // Killed, the receiver loses what it had of the file; stopped, it parks the part, and the rest comes later.
    for (const bool kill : {true, false}) {
        ASSERT_TRUE(WaitUntil([&] { return Receiving(fromSender.inDir) >= (kill ? 300U : 100U) << 20; },
                              std::chrono::seconds(300)))
            << sender.Output() << receiver.Output();
        if (kill)
            receiver.Kill();
        else
            EXPECT_EQ(receiver.Stop(), 0) << receiver.OutputAndCrashReport();
        ASSERT_TRUE(receiver.Start()) << receiver.Output();
        callAgain();
    }
    const std::size_t calls = names.size();
    for (int i = 0; i < 300; ++i) {
        names.push_back(Format("S%03d", i));
        Spit(aside / names.back(), std::string(1000 + i, static_cast<char>('a' + i % 26)));
    }
    const auto smallArrived = [&] { return DirContent(fromSender.inDir).size(); };
    ASSERT_TRUE(WaitUntil([&] { return FileExists(fromSender.inDir / "LARGE"); }, std::chrono::seconds(600)))
        << sender.Output() << receiver.Output();
    for (std::size_t i = calls; i < names.size(); ++i)
        std::filesystem::rename(aside / names[i], sender.Root() / "Drop" / names[i]);
    ASSERT_TRUE(WaitUntil([&] { return smallArrived() >= calls + 60; }, std::chrono::seconds(300)))
        << sender.Output() << receiver.Output();
    receiver.Kill();
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    callAgain();

    std::ranges::sort(names);
    ASSERT_TRUE(WaitUntil([&] { return DirContent(fromSender.inDir) == names; }, std::chrono::seconds(600)))
        << DirContent(fromSender.inDir).size();
    EXPECT_EQ(ShellOutput("cmp " + ShellQuote(original.native()) + " " +
                          ShellQuote((fromSender.inDir / "LARGE").native()) + " && echo same"),
              "same\n");
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(Slurp(fromSender.inDir / Format("S%03d", i)), std::string(1000 + i, static_cast<char>('a' + i % 26)));
    EXPECT_TRUE(WaitUntil([&] { return DirContent(toReceiver.outDir / "backup") == names; }, std::chrono::seconds(300)))
        << DirContent(toReceiver.outDir / "backup").size() << " in backup";
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
    EXPECT_THAT(LeftOver(fromSender.inDir), testing::IsEmpty());
    EXPECT_THAT(DirContent(receiver.Root() / "EERP"), testing::IsEmpty()) << "receipts still owed";
}

// Both are killed in mid-stream, and the receiver's queue loses the receipts that it owed, as a power cut may take
// files written without a sync: the receiver's start queues each of them again, with no session.
TEST(TwoInstances, ReceiptsThatACrashTookFromTheReceiversQueueAreOwedAgainFromItsStart) {
    Instance sender;
    Instance receiver;
    Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();
    std::filesystem::create_directories(sender.Root() / "aside");
    std::filesystem::create_directories(sender.Root() / "Drop");
    for (int i = 0; i < 200; ++i)
        Spit(sender.Root() / "aside" / Format("F%04d", i), std::string(2048, 'r'));
    for (int i = 0; i < 200; ++i)
        std::filesystem::rename(sender.Root() / "aside" / Format("F%04d", i),
                                sender.Root() / "Drop" / Format("F%04d", i));
    const Path queue = receiver.Root() / "EERP";
    ASSERT_TRUE(WaitUntil([&] { return DirContent(queue).size() >= 5; }, std::chrono::seconds(120)))
        << sender.Output() << receiver.Output();
    receiver.Kill();
    sender.Kill();
    const std::vector<std::string> owed = DirContent(queue);
    ASSERT_LT(owed.size(), 200U) << "the receipts went before the kill";
    for (const std::string& name : owed)
        std::filesystem::remove(queue / name);

    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    const auto owedAgain = [&] { return std::ranges::includes(DirContent(queue), owed); };
    EXPECT_TRUE(WaitUntil(owedAgain, std::chrono::seconds(60))) << DirContent(queue).size() << " of " << owed.size();
    // A receipt that the kill kept from the queue is owed as well: at most one more.
    EXPECT_LE(DirContent(queue).size(), owed.size() + 1);
    EXPECT_EQ(receiver.Stop(), 0);
}

// One of the two is killed once the file has arrived whole but before the sender has moved it to "sent" with its
// entry: the receiver before its answer to the end of the file leaves, or the sender between the entry and the move.
// The sender keeps the file in its outgoing folder, with its job. The receipt, which the receiver's next call brings,
// books it there, once: the file is not sent again, its job goes, nothing stays in "sent", and no offer is refused as
// a duplicate.
TEST(TwoInstances, AReceiptBooksAFileThatAKillLeftInTheOutgoingFolder) {
    const struct Case {
        bool receiverKilled;
        const char* moment;
    } cases[] = {{true, "received-before-answer"}, {false, "between-sent-entry-and-move"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.moment);
        Instance sender;
        Instance receiver;
        const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address());
        const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
        Instance& killed = each.receiverKilled ? receiver : sender;
        const std::vector<std::string> killAt{std::string("QX5_KILL_AT=") + each.moment};
        ASSERT_TRUE(receiver.Start({}, each.receiverKilled ? killAt : std::vector<std::string>{})) << receiver.Output();
        ASSERT_TRUE(sender.Start({}, each.receiverKilled ? std::vector<std::string>{} : killAt)) << sender.Output();
        const std::string content(352 * 1024, 'o');
        Spit(sender.Root() / "Drop" / "ORDERS", content);
        ASSERT_TRUE(killed.Ends(std::chrono::seconds(120))) << killed.Output();
        // What a kill while the flags were written leaves: the next start removes it.
        const Path leftOver = Spit(toReceiver.outDir / ".qx5-left.tmp", "");
        std::filesystem::last_write_time(leftOver,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        ASSERT_TRUE(killed.Start()) << killed.Output();
        // What the receiver sends calls the sender, and its receipts follow its files.
        Spit(receiver.Root() / "Drop" / "DESADV", "desadv");
        const std::vector<std::string> orders{"ORDERS"};
        ASSERT_TRUE(
            WaitUntil([&] { return DirContent(toReceiver.outDir / "backup") == orders; }, std::chrono::seconds(120)))
            << sender.Output() << Slurp(sender.Root() / "Log/QX-Protocol.txt");
        EXPECT_THAT(DirContent(toReceiver.outDir), testing::IsEmpty());
        EXPECT_THAT(DirContent(toReceiver.outDir / "sent"), testing::IsEmpty());
        EXPECT_EQ(FileExists(leftOver), each.receiverKilled) << "removed by the start of the sender only";
        EXPECT_THAT(DirContent(fromSender.inDir), testing::ElementsAre("ORDERS")) << "delivered once";
        EXPECT_EQ(Slurp(fromSender.inDir / "ORDERS"), content);
        EXPECT_EQ(sender.Stop(), 0);
        EXPECT_EQ(receiver.Stop(), 0);
        for (const StoredJob& job : ReadJobFile(Slurp(sender.Root() / "Jobs.dat")).jobs)
            EXPECT_THAT(job.files, testing::IsEmpty()) << "the job of the file is done";
        const std::string protocol = Slurp(sender.Root() / "Log/QX-Protocol.txt");
        EXPECT_THAT(protocol, testing::Not(testing::HasSubstr("which is not among the sent files")));
        EXPECT_THAT(protocol, testing::Not(testing::HasSubstr("Duplicate file")));
    }
}

// The sender is killed in mid-file. Started again, it holds the job for the operator, says so once with the partner
// and the file, and the receiver keeps the part that arrived for the restart that sending it again brings: sent
// again, the file resumes there and arrives once, whole, with its receipt.
TEST(TwoInstances, AJobCutOffByAKillOfTheSenderIsHeldWithItsReasonAndAWarning) {
    Instance sender;
    Instance receiver;
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start({}, {"QX5_KILL_AT=mid-sending:20"})) << sender.Output();
    std::string content(20 << 20, 'c');
    for (std::size_t at = 0; at < content.size(); at += 4096)
        content[at] = static_cast<char>(at / 4096); // a part that went twice or not at all shows
    Spit(sender.Root() / "Drop" / "CADDATA", content);
    ASSERT_TRUE(sender.Ends(std::chrono::seconds(120))) << sender.Output();
    ASSERT_TRUE(WaitUntil([&] { return FileExists(fromSender.inDir / "~Restart.info"); }, std::chrono::seconds(60)))
        << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();
    const std::string warning = "was being sent when the program stopped";
    EXPECT_TRUE(
        WaitUntil([&] { return sender.Output().find(warning) != std::string::npos; }, std::chrono::seconds(30)));
    const std::string output = sender.Output();
    std::size_t warnings = 0;
    for (std::size_t at = output.find(warning); at != std::string::npos; at = output.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1U) << output;
    EXPECT_THAT(output, testing::AllOf(testing::HasSubstr("\"QXB\""),
                                       testing::HasSubstr((toReceiver.outDir / "CADDATA").string())));
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
    const auto jobs = ReadJobFile(Slurp(sender.Root() / "Jobs.dat")).jobs;
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].record.state, TOdetJobState::jsExecFailed);
    EXPECT_EQ(jobs[0].record.prepareError, "The program stopped while the job was being sent.");
    EXPECT_TRUE(FileExists(toReceiver.outDir / "CADDATA"));

    // What "Send/Retry job" makes of it: the job as it was prepared, due now.
    StoredJob again = jobs[0];
    again.record.state = TOdetJobState::jsIdle;
    // Due after both have started: a job already due when it is loaded waits three minutes more.
    again.record.dtNextTry = Now() + std::chrono::seconds(30);
    Spit(sender.Root() / "Jobs.dat", WriteJobFile({again}));
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();
    const std::vector<std::string> sent{"CADDATA"};
    ASSERT_TRUE(WaitUntil([&] { return DirContent(toReceiver.outDir / "backup") == sent; }, std::chrono::seconds(120)))
        << Slurp(sender.Root() / "Log/QX-Protocol.txt");
    EXPECT_THAT(Slurp(sender.Root() / "Log/QX-Protocol.txt"), testing::HasSubstr("The transfer is resumed at"));
    EXPECT_THAT(DirContent(fromSender.inDir), testing::ElementsAre("CADDATA"));
    EXPECT_EQ(Slurp(fromSender.inDir / "CADDATA"), content);
    EXPECT_FALSE(FileExists(fromSender.inDir / "~Restart.info")) << "the part is no longer needed";
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
    EXPECT_THAT(ReadJobFile(Slurp(sender.Root() / "Jobs.dat")).jobs, testing::IsEmpty());
}

TEST(TwoInstances, AFileUploadedInTheBrowserGoesToTheOtherAsAJob) {
    Instance first;
    Instance second;
    const TestPartner toSecond = Prepare(first, "QXA", "QXB", second.Address());
    const TestPartner toFirst = Prepare(second, "QXB", "QXA", first.Address());
    const int port = TcpListener(0).Port();
    {
        // On the first: the web interface, and "berta", who may use it.
        CoreServices data(first.Root());
        RegisterPartners(data.GetServices());
        RegisterUsers(data.GetServices());
        ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        {
            // The user holds the store, whose operation must end before the services restart.
            TRemoteUser berta = RemoteUserDB()->CreateNewUser("berta");
            berta.SetPassword("Berta-Pw-1");
            berta.AddToGroup(std::string(kHTTPUsers));
            berta.Save();
            RemoteUserDB()->WriteToDisk();
        }
        DefineWebSettings();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, port);
        data.Restart();
    }
    ASSERT_TRUE(second.Start()) << second.Output();
    ASSERT_TRUE(first.Start()) << first.Output();

    const TempDir scratch;
    const std::string order(3000, 'W');
    Spit(scratch / "DELFOR.TXT", order);
    const ShellResult result =
        Shell(Format("/usr/bin/python3 %s %s %d berta Berta-Pw-1 %s %s",
                     ShellQuote((SourceDir() / "tests/e2e/support/web_client.py").string()), first.Address(), port,
                     toSecond.keyCode, ShellQuote((scratch / "DELFOR.TXT").string())));
    EXPECT_EQ(result.exitCode, 0) << result.output << first.Output();
    EXPECT_THAT(result.output, testing::EndsWith("ok\n"));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(toFirst.inDir / "DELFOR.TXT"); }, std::chrono::seconds(120)))
        << first.Output() << second.Output();
    EXPECT_EQ(Slurp(toFirst.inDir / "DELFOR.TXT"), order);
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
}

TEST(TwoInstances, ARemoteUsersJobGoesToTheOtherAndItsAnswerReachesTheUsersInbox) {
    Instance first;
    Instance second;
    const TestPartner toSecond = Prepare(first, "QXA", "QXB", second.Address());
    const TestPartner toFirst = Prepare(second, "QXB", "QXA", first.Address());
    const int port = TcpListener(0).Port();
    {
        // On the first: remote operation, and "anna", who sees the second and is named for its deliveries.
        CoreServices data(first.Root());
        RegisterPartners(data.GetServices());
        RegisterUsers(data.GetServices());
        ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        TOFTPPartnerEdit partner;
        ASSERT_TRUE(partner.SetPartner(toSecond.keyCode));
        partner.SetUserGroups("Buyers");
        partner.SaveCurrentSet();
        {
            TRemoteUserDB& users = *RemoteUserDB();
            TRemoteUserGroup buyers = users.CreateNewGroup("Buyers");
            buyers.SetRight(GroupRight::LimitedPartners, true);
            buyers.Save();
            TRemoteUser anna = users.CreateNewUser("anna");
            anna.SetPassword("Anna-Pw-1");
            anna.AddToGroup(std::string(kClientServerUsers));
            anna.AddToGroup("Buyers");
            anna.Save();
            users.WriteToDisk();
        }
        Settings().Set(kClientServerActive, true);
        Settings().Set(kClientServerPort, port);
        data.Restart();
    }
    ASSERT_TRUE(second.Start()) << second.Output();
    ASSERT_TRUE(first.Start()) << first.Output();

    const ShellResult result = Shell(Format("/usr/bin/python3 %s --oftp %s %d QXB %s",
                                            ShellQuote((SourceDir() / "tests/e2e/support/cs_client.py").string()),
                                            first.Address(), port, ShellQuote((second.Root() / "Drop").string())));
    EXPECT_EQ(result.exitCode, 0) << result.output << first.Output() << second.Output();
    EXPECT_THAT(result.output, testing::EndsWith("ok\n"));
    EXPECT_EQ(Slurp(toFirst.inDir / "ORDERS"), [] {
        std::string order;
        for (int i = 0; i < 1000; ++i)
            order += "order from anna\r\n";
        return order;
    }());
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
}

TEST(TwoInstances, ExchangeSecuredFilesOverTlsEachWayWithSignedReceipts) {
    TestPki pki;
    const Identity authority = pki.Authority("Two Instances CA");
    const Identity a = pki.Issue(authority, {.name = "QXA", .rsa = true});
    const Identity b = pki.Issue(authority, {.name = "QXB", .rsa = true});
    Instance first;
    Instance second;
    const Secured ofFirst{authority, a, b};
    const Secured ofSecond{authority, b, a};
    const TestPartner toSecond = Prepare(first, "QXA", "QXB", second.Address(), &ofFirst);
    const TestPartner toFirst = Prepare(second, "QXB", "QXA", first.Address(), &ofSecond);
    ASSERT_TRUE(second.Start()) << second.Output();
    ASSERT_TRUE(first.Start()) << first.Output();

    const std::string content = ShellOutput("head -c 300000 /dev/urandom | base64");
    Spit(first.Root() / "Drop" / "ORDERS", content);
    Spit(second.Root() / "Drop" / "INVOIC", content);
    // Each instance's record of the other holds the folder where the other's files arrive.
    const auto arrived = [&](const Path& folder, const std::string& name) {
        return WaitUntil([&] { return DirContent(folder) == std::vector<std::string>{name}; },
                         std::chrono::seconds(120));
    };
    ASSERT_TRUE(arrived(toFirst.inDir, "ORDERS")) << first.Output() << second.Output();
    ASSERT_TRUE(arrived(toSecond.inDir, "INVOIC")) << first.Output() << second.Output();
    EXPECT_EQ(Slurp(toFirst.inDir / "ORDERS"), content);
    EXPECT_EQ(Slurp(toSecond.inDir / "INVOIC"), content);
    // A sent file moves to "backup" once its signed receipt is in.
    ASSERT_TRUE(WaitUntil([&] { return DirContent(toSecond.outDir / "backup") == std::vector<std::string>{"ORDERS"}; },
                          std::chrono::seconds(120)))
        << first.Output();
    ASSERT_TRUE(WaitUntil([&] { return DirContent(toFirst.outDir / "backup") == std::vector<std::string>{"INVOIC"}; },
                          std::chrono::seconds(120)))
        << second.Output();
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
    for (const Instance* qx5 : {&first, &second})
        EXPECT_THAT(Slurp(qx5->Root() / "Log" / "QX-Protocol.txt"),
                    testing::HasSubstr("The signature of the receipt is valid."));
}

// A receiver that decrypts its files after the session acknowledges them in the next one. A second file of the same
// name, sent before the first one's receipt has come, leaves the first one in "sent" whole under a numbered name:
// each receipt books its own file, and both end in "backup".
TEST(TwoInstances, ASecondFileOfANameSentBeforeTheFirstOnesReceiptLeavesTheFirstOneToItsReceipt) {
    TestPki pki;
    const Identity authority = pki.Authority("Two Instances CA");
    const Identity a = pki.Issue(authority, {.name = "QXA", .rsa = true});
    const Identity b = pki.Issue(authority, {.name = "QXB", .rsa = true});
    Instance sender;
    Instance receiver;
    const Secured ofSender{authority, a, b};
    const Secured ofReceiver{authority, b, a};
    const TestPartner toReceiver = Prepare(sender, "QXA", "QXB", receiver.Address(), &ofSender);
    // Its receipts wait for the sessions that the sender's files bring.
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address(), &ofReceiver,
                                           [](const TestPartner&) { Settings().Set(kEERPSending, 5); });
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();
    const auto arrived = [&](std::size_t count) {
        return WaitUntil([&] { return DirContent(fromSender.inDir).size() == count; }, std::chrono::seconds(120));
    };
    Spit(sender.Root() / "Drop" / "ORDERS", "first");
    ASSERT_TRUE(arrived(1)) << receiver.Output();
    ASSERT_TRUE(WaitUntil([&] { return DirContent(toReceiver.outDir / "sent") == std::vector<std::string>{"ORDERS"}; }))
        << "its receipt is still owed";
    Spit(sender.Root() / "Drop" / "ORDERS", "second");
    ASSERT_TRUE(arrived(2)) << receiver.Output();
    Spit(sender.Root() / "Drop" / "DELJIT", "third"); // the session that brings the second one's receipt
    ASSERT_TRUE(arrived(3)) << receiver.Output();
    ASSERT_TRUE(
        WaitUntil([&] { return DirContent(toReceiver.outDir / "backup").size() == 2; }, std::chrono::seconds(120)))
        << Slurp(sender.Root() / "Log/QX-Protocol.txt");
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
    EXPECT_THAT(DirContent(toReceiver.outDir / "backup"),
                testing::ElementsAre("ORDERS", testing::MatchesRegex("ORDERS~[0-9]{6}")));
    EXPECT_THAT(DirContent(toReceiver.outDir / "sent"), testing::ElementsAre("DELJIT")) << "its receipt is owed";
    EXPECT_THAT(Slurp(sender.Root() / "Log/QX-Protocol.txt"),
                testing::Not(testing::HasSubstr("which is not among the sent files")));
}

/// The partner's record as the instance has stored it; the instance must have ended.
struct StoredPartner {
    bool secureAuthentication;
    TOFTP2CipherSuite suite;
};

StoredPartner ReadPartner(const Instance& qx5, const std::string& keyCode) {
    CoreServices data(qx5.Root());
    RegisterPartners(data.GetServices());
    TOFTPPartnerRead record;
    EXPECT_TRUE(record.SetPartner(keyCode));
    return {record.GetFlagFieldBool(PartnerFlag::OdetteAuthentication), record.GetCipherSuite()};
}

/// Our own communication setup for TLS, with the preferences of `secureAuthentication`, as a file to drop.
void WriteOwnSetup(const TestPartner& partner, const std::string& secureAuthentication, const Path& file) {
    TOFTPPartnerEdit record;
    ASSERT_TRUE(record.SetPartner(partner.keyCode));
    record.SetFlagsField(PartnerFlag::AutoCertSupport, '1');
    // A setup goes as it is: the preparation of ordinary files would pack it into a message of its own.
    for (const auto flag : {PartnerFlag::OutFileSecurity, PartnerFlag::OutFileOptions, PartnerFlag::InFileSecurity,
                            PartnerFlag::InFileOptions})
        record.SetFlagsField(flag, '0');
    record.SaveCurrentSet();
    Settings().Set(kPDXSecureAuthentication, secureAuthentication);
    Settings().Set(kPDXDefaultPassword, "SECRET");
    TMandant own = MandantManager().GetMandant(0);
    own.stationInfo = TStationInformation{.stationName = "Plant", .issuerIDCode = "Odette", .companyName = "Parts Ltd"};
    MandantManager().Update(own);
    TOFTPCommSetup setup;
    ASSERT_TRUE(TOwnCommSetup().InitFromGlobalPreferences(setup, {0, 0, {TL3Type::l3tTLS}, {}}));
    setup.SaveToXML(file);
}

TEST(TwoInstances, ExchangeTheirSetupsAndEachAcknowledgementActivatesOnlyTheSetupThatWasSent) {
    TestPki pki;
    const Identity authority = pki.Authority("Two Instances CA");
    const Identity a = pki.Issue(authority, {.name = "QXA", .rsa = true});
    const Identity b = pki.Issue(authority, {.name = "QXB", .rsa = true});
    TempDir setups;
    Instance first;
    Instance second;
    const Secured ofFirst{authority, a, b};
    const Secured ofSecond{authority, b, a};
    // The first announces that it does without secure authentication, the second that it may have it.
    const TestPartner toSecond = Prepare(first, "QXA", "QXB", second.Address(), &ofFirst, [&](const TestPartner& p) {
        WriteOwnSetup(p, "forbidden", setups / "first.xml");
    });
    const TestPartner toFirst = Prepare(second, "QXB", "QXA", first.Address(), &ofSecond, [&](const TestPartner& p) {
        WriteOwnSetup(p, "optional", setups / "second.xml");
    });
    for (const auto& [qx5, key] : {std::pair{&first, toSecond.keyCode}, std::pair{&second, toFirst.keyCode}})
        EXPECT_TRUE(ReadPartner(*qx5, key).secureAuthentication) << "both records begin with secure authentication";
    ASSERT_TRUE(second.Start()) << second.Output();
    ASSERT_TRUE(first.Start()) << first.Output();
    const auto protocolOf = [](const Instance& qx5) { return Slurp(qx5.Root() / "Log" / "QX-Protocol.txt"); };
    const auto logged = [&](const Instance& qx5, const std::string& text, int times) {
        return WaitUntil(
            [&] {
                const std::string protocol = protocolOf(qx5);
                int count = 0;
                for (auto at = protocol.find(text); at != std::string::npos; at = protocol.find(text, at + 1))
                    ++count;
                return count >= times;
            },
            std::chrono::seconds(120));
    };

    ASSERT_TRUE(FileExists(setups / "first.xml") && FileExists(setups / "second.xml"));
    Spit(first.Root() / "Drop" / "OFTP_COMMUNICATION_SETUP", Slurp(setups / "first.xml"));
    ASSERT_TRUE(logged(first, "New PDX setup activated.", 1)) << protocolOf(first) << protocolOf(second);
    Spit(second.Root() / "Drop" / "OFTP_COMMUNICATION_SETUP", Slurp(setups / "second.xml"));
    ASSERT_TRUE(logged(second, "New PDX setup activated.", 1)) << protocolOf(first) << protocolOf(second);
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
    for (const Instance* qx5 : {&first, &second})
        EXPECT_THAT(protocolOf(*qx5), testing::HasSubstr("PDX Setup accepted."));

    // The second took in the first's setup, and the first, told so, follows its own: neither asks for secure
    // authentication now. The second's setup left both as they were.
    EXPECT_FALSE(ReadPartner(second, toFirst.keyCode).secureAuthentication);
    EXPECT_FALSE(ReadPartner(first, toSecond.keyCode).secureAuthentication);
}

/// Builds an ENGDAT package of each version with gzip, as the sending station's engine does, and gives its files in
/// the order of their names.
std::vector<Path> BuildPackage(EdiProcessingServices& station, const TestPartner& partner, TEngDatVersion version,
                               const std::map<std::string, std::string>& files) {
    const Path work = station.Root() / "work";
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        Spit(work / name, content);
        names.push_back(name);
    }
    XmlDocument document = EngDatManager()->GetXMLData(partner.keyCode, true, version);
    GenerateDefaultEFCs(document, names, 2);
    // The envelope names both stations, as every caller's document does.
    TOFTPPartnerRead read;
    EXPECT_TRUE(read.SetPartner(partner.keyCode));
    GenerateDefaultExtInfo(document, read);
    ForceXPathAndSetValue("/partner/engenhanced/usegzip", document.Node(), "true");
    ForceXPathAndSetValue("/partner/engenhanced/userfilepart", document.Node(),
                          "CAD" + std::string(VersionStr(version)));
    for (const XmlNode& efc : document.SelectNodes("/partner/engdat/efc"))
        SetChildValue(efc, "compression", "GZIP");
    std::optional<TRunOnceData> outcome;
    EXPECT_TRUE(
        CreateEngdat(std::move(document), work, {.onFinished = [&](const TRunOnceData& data) { outcome = data; }}));
    EXPECT_TRUE(station.RunUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome ? outcome->result : TFilterGraphResult::fgrError, TFilterGraphResult::fgrOk);
    std::vector<Path> package;
    for (const std::string& name : DirContent(partner.outDir))
        if (name.starts_with("ENG"))
            package.push_back(partner.outDir / name);
    return package;
}

TEST(TwoInstances, AnEngdatPackageOfEachVersionIsUnpackedOnArrival) {
    Instance sender;
    Instance receiver;
    const Path sorted = receiver.Root() / "Sorted";
    Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address(), nullptr, [&](const TestPartner&) {
        // The receiver picks up ENGDAT packages and unpacks each into a folder named after its user file part.
        Settings().SetGlobalSetting("Odette|General|EngpartSearch", true);
        TEngForward(DirMan().Decode("$DATA$\\Engpart\\EngForw.prf"))
            .SaveOptions({.active = true,
                          .unpack = true,
                          .searchType = static_cast<std::int32_t>(TEngForwardSearch::EngdatFileName),
                          .rules = {{"CAD1", (sorted / "v1").native()},
                                    {"CAD2", (sorted / "v2").native()},
                                    {"CAD3", (sorted / "v3").native()}}});
    });
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();

    // The packages are built by an installation of their own, whose partner stands for the receiver.
    EdiProcessingServices station;
    RegisterJobs(station.GetServices());
    RegisterEngdat(station.GetServices());
    ASSERT_TRUE(OdetteInit().InitModule("ENGDATMAN"));
    // The sender's ID, which the envelope of every package names.
    TOwnStationInfo::ChangeOwnOdetteID("0013", "QXA", "");
    const TestPartner toReceiver = AddOFTPPartner("QXB");
    const std::map<std::string, std::string> drawings{{"axle.stp", "ISO-10303-21; axle"},
                                                      {"wheel.igs", std::string(100000, 'w')}};
    for (const TEngDatVersion version : {TEngDatVersion::V1Type, TEngDatVersion::V2Type, TEngDatVersion::V3Type}) {
        SCOPED_TRACE(VersionStr(version));
        const std::vector<Path> package = BuildPackage(station, toReceiver, version, drawings);
        ASSERT_EQ(package.size(), 3u);
        // The data files first, so that the message finds them when its connection ends.
        for (const std::vector<Path>& step :
             {std::vector<Path>{package[1], package[2]}, std::vector<Path>{package[0]}}) {
            for (const Path& file : step)
                Spit(sender.Root() / "Drop" / file.filename(), Slurp(file));
            for (const Path& file : step)
                ASSERT_TRUE(WaitUntil([&] { return FileExists(fromSender.inDir / file.filename()); },
                                      std::chrono::seconds(120)))
                    << file << sender.Output() << receiver.Output();
        }
        for (const Path& file : package)
            std::filesystem::remove(file);
        const Path folder = sorted / ("v" + std::string(VersionStr(version)));
        ASSERT_TRUE(WaitUntil([&] { return FileExists(folder / "wheel.igs"); }, std::chrono::seconds(60)))
            << receiver.Output();
        EXPECT_EQ(Slurp(folder / "axle.stp"), "ISO-10303-21; axle");
        EXPECT_EQ(Slurp(folder / "wheel.igs"), std::string(100000, 'w'));
        EXPECT_TRUE(FileExists(folder / (package[0].filename().native() + ".txt")));
        JobList().ProcessPending();
    }
    OdetteInit().FinalizeModule("ENGDATMAN");
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
    // Each package is listed for the ENGPART manager, with the partner it came from.
    std::optional<Path> listFile;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(receiver.Root()))
        if (entry.path().filename() == "IncomingFiles.dat")
            listFile = entry.path();
    ASSERT_TRUE(listFile);
    engpart::EngpartIncomingList list(*listFile);
    list.LoadList();
    ASSERT_EQ(list.Lines().size(), 3u);
    for (const engpart::EngpartLine& line : list.Lines()) {
        EXPECT_FALSE(line.isEngpart);
        EXPECT_EQ(line.partnerID, ToAnsi(fromSender.keyCode));
    }
}

TEST(TwoInstances, TheOwnEngpartSheetSentToTheOtherBecomesItsProfileOfTheSender) {
    Instance sender;
    Instance receiver;
    Prepare(sender, "QXA", "QXB", receiver.Address());
    const TestPartner fromSender = Prepare(receiver, "QXB", "QXA", sender.Address());

    // The sender's own data go out as the ENGPART manager sends them: the sheet packed as an ENGDAT package.
    std::vector<Path> package;
    {
        EdiProcessingServices built;
        RegisterJobs(built.GetServices());
        RegisterEngdat(built.GetServices());
        ASSERT_TRUE(OdetteInit().InitModule("ENGDATMAN"));
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QXA", "");
        std::vector<TJobInfo> inserted;
        const Subscription watch = JobList().AddActionHandler(false, [&](auto action, const TOdetJob& job, bool) {
            if (action == TJobListAction::jlaJobInserted)
                inserted.push_back(job.GetJobInfo());
        });
        const TestPartner toReceiver = AddOFTPPartner("QXB");
        engpart::Ansprech3 contact;
        contact.Nummer = 1;
        contact.Anspr = "Erika Muster";
        contact.numFunkt = 1;
        contact.Funkt[0] = "Partner Data";
        engpart::Absender own;
        own.firmen.front().Bez = "AXLES";
        own.firmen.front().Name = "Axles and Wheels";
        own.contacts = {contact};
        const Path ownFile = built.Root() / "Engpart" / "Engpart_own.dat";
        own.SaveToFile(ownFile);
        own.LoadFromFile(ownFile);
        engpart::Empfaenger partnerData;
        contact.Anspr = "Paul Partner";
        partnerData.contacts = {contact};
        TOFTPPartnerRead record;
        ASSERT_TRUE(record.SetPartner(toReceiver.keyCode));
        engpart::SendOwnEngpartSheet(own, partnerData, record, {});
        ASSERT_TRUE(built.RunUntil([&] {
            JobList().ProcessPending();
            return !inserted.empty();
        }));
        for (const Path& file : inserted.at(0).files)
            package.push_back(Spit(sender.Root() / "Prepared" / file.filename(), Slurp(file)));
        OdetteInit().FinalizeModule("ENGDATMAN");
    }
    ASSERT_EQ(package.size(), 2u);
    ASSERT_TRUE(receiver.Start()) << receiver.Output();
    ASSERT_TRUE(sender.Start()) << sender.Output();
    std::filesystem::create_directories(sender.Root() / "Drop");
    for (const Path& file : package)
        std::filesystem::rename(file, sender.Root() / "Drop" / file.filename());

    std::vector<std::string> names;
    for (const Path& file : package)
        names.push_back(file.filename());
    ASSERT_TRUE(WaitUntil([&] { return DirContent(fromSender.inDir) == names; }, std::chrono::seconds(120)))
        << sender.Output() << receiver.Output();

    // Read on the other side as its ENGPART manager reads a received sheet, it is the profile of the sender.
    const Path profile = receiver.Root() / "Engpart" / (fromSender.keyCode + ".dat");
    engpart::ReadEngpartSheet(fromSender.inDir / names[1], profile, false);
    engpart::Empfaenger read;
    ASSERT_TRUE(read.LoadFromFile(profile));
    ASSERT_FALSE(read.firmen.empty());
    EXPECT_EQ(read.firmen.front().Bez, "AXLES");
    EXPECT_EQ(read.firmen.front().Name, "Axles and Wheels");
    ASSERT_FALSE(read.contacts.empty());
    EXPECT_EQ(read.contacts.front().Anspr, "Erika Muster");
    EXPECT_EQ(sender.Stop(), 0);
    EXPECT_EQ(receiver.Stop(), 0);
}

} // namespace
} // namespace qx5::test
