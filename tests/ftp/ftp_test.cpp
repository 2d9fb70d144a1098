/*
 * Runs whole FTP sessions between the handler and a test server on the loopback address, then
 * looks at what is left on both sides. A test starts a server, saves a partner record that points
 * to it, ties a certificate to that partner where TLS is used, and runs a job. The evidence is the
 * files in the partner's and the server's folders, the transfer state of the job's file and the
 * logged events. Two tests need no session: one reads a new record's defaults, the other parses
 * listing lines.
 */
#include "ftp/support/ftp_server.h"
#include "sftp/support/sftp_fixture.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "ftp/ftp_handler.h"
#include "ftp/ftp_partner.h"
#include "jobs/list/odet_job.h"
#include "platform/ftp/ftp_client.h"
#include "platform/net/blocking_tcp.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "support/locations.h"
#include "support/wait.h"

#include <curl/curl.h>

namespace qx5::test {
namespace {

// GoogleTest builds the fixture anew for each test, so the constructor gives each one a new
// partner database. It also registers the FTP partner type there, before a job is created from a
// key code.
class FtpTest : public SftpTest {
protected:
    FtpTest() {
        TFTPPartner::NewDatabase();
        Partners().RegisterPartnerDB<TFTPPartner>();
        manager_.SetHandler(handler_);
    }

    // Saves a partner with its own pair of folders and returns those with its key code. The change
    // function runs after the values set here and before the save, so a test can override any of
    // them. Names have to differ within a test, or partners would share folders.
    SftpTestPartner AddFtpPartner(const FtpServer& server, const std::function<void(TFTPPartner&)>& change,
                                  const std::string& name = "FtpPeer") {
        SftpTestPartner partner{{}, Root() / "In" / name, Root() / "Out" / name};
        ForceDirectories(partner.inDir);
        ForceDirectories(partner.outDir);
        TFTPPartner table(DBMode::Write);
        table.GetNewSet();
        table.SetName(name);
        table.SetDirIncoming(partner.inDir.string());
        table.SetDirOutgoing(partner.outDir.string());
        // A new record has ediActive switched on, so it is turned off here explicitly.
        table.SetEDISettings({.ediActive = false, .fileMask = "*"});
        table.SetServer(LoopbackAddress());
        table.SetPort(server.Port());
        table.SetUserName("edi");
        table.SetPassword("pw-4711");
        change(table);
        table.SaveCurrentSet();
        partner.keyCode = table.GetKeyCode();
        return partner;
    }

    /// Makes the server's certificate this partner's TLS certificate.
    static void TrustForPartner(const FtpServer& server, const std::string& keyCode) {
        const Certificate& certificate = server.ServerCertificate();
        CertDB().AddCertificate(certificate, TCertDBStore::csPartner);
        CertDB().SetPartnerCertItem(cert_item::kFtps, keyCode,
                                    {.refs = {TCertReference::CreateFromCert(certificate, TCertDBStore::csPartner,
                                                                             {TCertUsage::cuOFTP2_TLS})}});
    }

    // Writes the named files to the partner's outgoing folder, adds them to a new job and runs one
    // session for it to its end. The content is derived from the name, so "x.txt" holds "data of
    // x.txt". Downloads happen in the same session if the record asks for them.
    JobPtr RunJob(const SftpTestPartner& partner, const std::vector<std::string>& names) {
        JobPtr job = TOdetJob::Create(partner.keyCode, nullptr, Now());
        for (const std::string& name : names)
            job->GetFileList().AddFile(Spit(partner.outDir / name, "data of " + name));
        auto line = handler_.CreateActiveLine(job->GetPartnerDBRecord()->GetNetworkParams(), job->jobID);
        handler_.InitializeActiveConnection(manager_.Adopt(std::move(line)), {}, job, manager_);
        // The session works through events, so the loop has to run until no line is pending.
        // ProcessEvents then handles what is still queued, before a test looks at events_ or the
        // job.
        EXPECT_TRUE(RunUntil([&] { return manager_.ReleasePending() == 0; }));
        ProcessEvents();
        return job;
    }

    FakeManager manager_;
    // Built from manager_, so it must stay declared after it. The constructor then makes the link
    // in the other direction with SetHandler.
    FTPAbstractHandler handler_{manager_};
};

TEST_F(FtpTest, ANewRecordReadsAsTheDefaults) {
    TFTPPartner table(DBMode::Write);
    table.GetNewSet();
    EXPECT_TRUE(table.GetKeyCode().starts_with("FTP"));
    EXPECT_TRUE(TFTPPartner::KeyCodeMatch(table.GetKeyCode()));
    EXPECT_FALSE(TFTPPartner::KeyCodeMatch("SFTP0000000A"));
    EXPECT_TRUE(table.GetEnabled());
    EXPECT_TRUE(table.GetPassiveMode());
    EXPECT_EQ(table.GetSSLMode(), TFTPSSLMode::sslmNone);
    EXPECT_TRUE(table.GetDomainValidation());
    EXPECT_FALSE(table.GetClientUpload());
    EXPECT_EQ(table.GetSFMode(), TSendFileMode::sfmSkip);
    EXPECT_EQ(table.GetReceivedMode(), TReceivedFileMode::rfmNothing);
    EXPECT_EQ(table.GetRemotePattern(), "*");
    EXPECT_TRUE(table.GetEDISettings().ediActive);
    // The TLS mode lives in the FLAGS number. Command-only is stored as 256, and it still reads as
    // command-only when 32 is set as well.
    table.SetSSLMode(TFTPSSLMode::sslmExplicitCMDOnly);
    EXPECT_EQ(table.GetIntField(table.Field("FLAGS").GetIndex()), 256);
    table.SetIntField(table.Field("FLAGS").GetIndex(), 32 + 256);
    EXPECT_EQ(table.GetSSLMode(), TFTPSSLMode::sslmExplicitCMDOnly);
    // One field holds both the upload switch and the mode for existing files: 5 reads as upload
    // with sfmOverwrite, and choosing sfmSkip from there stores 3.
    table.SetIntField(table.Field("SFMODE").GetIndex(), 5);
    EXPECT_TRUE(table.GetClientUpload());
    EXPECT_EQ(table.GetSFMode(), TSendFileMode::sfmOverwrite);
    table.SetSFMode(TSendFileMode::sfmSkip);
    EXPECT_EQ(table.GetIntField(table.Field("SFMODE").GetIndex()), 3);
    table.SetPassword("Clear-Text-Pw1");
    table.SaveCurrentSet();
    // Searches the raw table file, so the record must have been saved first; the password must not
    // appear in it as typed.
    EXPECT_EQ(Slurp(DirMan().Decode("$DBASE$\\FTPPartner.dbt")).find("Clear-Text-Pw1"), std::string::npos);
}

// One round of the test below. The server name selects how FtpServer behaves and tls what the
// partner record asks for, so the two have to fit together.
struct Mode {
    const char* server;
    TFTPSSLMode tls;
    bool passive;
};

TEST_F(FtpTest, FetchesAndSendsInEveryMode) {
    int number = 0;
    // Active mode appears only where the data connections are not encrypted. Encrypted data in
    // active mode depends on the libcurl version and has its own test further down.
    for (const Mode& mode :
         {Mode{"plain", TFTPSSLMode::sslmNone, true}, Mode{"plain", TFTPSSLMode::sslmNone, false},
          Mode{"command-only", TFTPSSLMode::sslmExplicitCMDOnly, true},
          Mode{"command-only", TFTPSSLMode::sslmExplicitCMDOnly, false},
          Mode{"explicit", TFTPSSLMode::sslmExplicit, true}, Mode{"implicit", TFTPSSLMode::sslmImplicit, true}}) {
        SCOPED_TRACE(Format("%s, %s", mode.server, mode.passive ? "passive" : "active"));
        // Declared before the server, so that the server is gone before its folder is removed.
        TempDir folder;
        FtpServer server(folder.Get(), mode.server);
        Spit(server.RootFolder() / "in" / "a.edi", "first");
        Spit(server.RootFolder() / "in" / "b.txt", "other");
        const auto partner = AddFtpPartner(
            server,
            [&](TFTPPartner& p) {
                p.SetSSLMode(mode.tls);
                p.SetPassiveMode(mode.passive);
                p.SetClientDownload(true);
                p.SetRSource("in"); // relative to the login folder
                p.SetRemotePattern("*.edi");
                p.SetReceivedMode(TReceivedFileMode::rfmDelete);
                p.SetClientUpload(true);
                // The star stands for the file's own name: x.txt travels as tmp_x.txt and is
                // renamed once complete. The checks below want the final name present and the
                // temporary one gone.
                p.SetUploadName("tmp_*");
            },
            Format("FtpPeer%d", ++number));
        if (mode.tls != TFTPSSLMode::sslmNone)
            TrustForPartner(server, partner.keyCode);
        const JobPtr job = RunJob(partner, {"x.txt"});
        // What the session said, should the file be missing.
        ASSERT_TRUE(FileExists(partner.inDir / "a.edi")) << testing::PrintToString(events_.Lines());
        EXPECT_EQ(Slurp(partner.inDir / "a.edi"), "first");
        EXPECT_FALSE(FileExists(partner.inDir / "b.txt"));
        EXPECT_FALSE(FileExists(server.RootFolder() / "in" / "a.edi"));
        // b.txt does not match the pattern, so it must be neither fetched nor deleted.
        EXPECT_TRUE(FileExists(server.RootFolder() / "in" / "b.txt"));
        EXPECT_EQ(Slurp(server.RootFolder() / "x.txt"), "data of x.txt");
        EXPECT_FALSE(FileExists(server.RootFolder() / "tmp_x.txt"));
        EXPECT_EQ(job->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsSendSuccess);
    }
}

// The server's certificate is in the database, but tied to another key code. A check that merely
// asked whether the certificate is known would let this session through.
TEST_F(FtpTest, TlsWithACertificateThatIsNotThePartnersStopsBeforeTheLogin) {
    TempDir folder;
    FtpServer server(folder.Get(), "explicit");
    const auto partner = AddFtpPartner(server, [](TFTPPartner& p) {
        p.SetSSLMode(TFTPSSLMode::sslmExplicit);
        p.SetClientUpload(true);
    });
    TrustForPartner(server, "FTP99999999"); // another partner's certificate is not this one's
    RunJob(partner, {"x.txt"});
    EXPECT_FALSE(events_.Contains("BeginSession"));
    EXPECT_FALSE(FileExists(server.RootFolder() / "x.txt"));
}

// The control connection shows the certificate the partner trusts, the data connections a
// different one. Login therefore succeeds, while the download and the upload both have to fail.
TEST_F(FtpTest, ADataConnectionWithAnotherCertificateIsRefused) {
    TempDir folder;
    FtpServer server(folder.Get(), "stranger-data");
    Spit(server.RootFolder() / "a.edi", "first");
    const auto partner = AddFtpPartner(server, [](TFTPPartner& p) {
        p.SetSSLMode(TFTPSSLMode::sslmExplicit);
        p.SetClientDownload(true);
        p.SetClientUpload(true);
    });
    TrustForPartner(server, partner.keyCode);
    const JobPtr job = RunJob(partner, {"x.txt"});
    EXPECT_TRUE(events_.Contains("BeginSession")); // the control connection was trusted
    EXPECT_FALSE(FileExists(partner.inDir / "a.edi"));
    EXPECT_TRUE(FileExists(server.RootFolder() / "a.edi"));
    EXPECT_FALSE(FileExists(server.RootFolder() / "x.txt"));
    EXPECT_EQ(job->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsError);
}

TEST_F(FtpTest, AFolderWithALineBreakFailsInsteadOfSendingACommand) {
    TempDir folder;
    FtpServer server(folder.Get(), "plain");
    Spit(server.RootFolder() / "victim.txt", "stays");
    const auto partner = AddFtpPartner(server, [](TFTPPartner& p) {
        p.SetClientUpload(true);
        // A line break ends an FTP command. Sent as it stands, the folder name would be cut after
        // "up" and the rest would reach the server as a DELE command.
        p.SetRTarget("up\r\nDELE /victim.txt");
    });
    const JobPtr job = RunJob(partner, {"x.txt"});
    EXPECT_TRUE(FileExists(server.RootFolder() / "victim.txt"));
    EXPECT_EQ(job->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsError);
    // The login took place, so the failure comes from the folder and not from a session that never
    // started.
    EXPECT_TRUE(events_.Contains("BeginSession"));
}

// The partner's item refers to the old certificate while the server shows a renewed one from the
// same trusted authority with the same names. The session has to work and to update the item of
// the partner it was for.
TEST_F(FtpTest, ARenewedCertificateTakesThePlaceOfTheOldOneForThisPartnerOnly) {
    const Identity authority = TrustedAuthority("FTP CA");
    const std::string server = LoopbackAddress();
    // The address is an alternative name in the certificate because domain validation is on by
    // default and the partner connects to the loopback address.
    const CertSpec spec{server, kEndEntityExtensions + "subjectAltName=IP:" + server + "\n"};
    const Identity old = pki.Issue(authority, spec), renewed = pki.Issue(authority, spec);
    TempDir folder;
    FtpServer ftp(folder.Get(), "command-only", &renewed);
    const auto partner = AddFtpPartner(ftp, [](TFTPPartner& p) {
        p.SetSSLMode(TFTPSSLMode::sslmExplicitCMDOnly);
        p.SetClientUpload(true);
    });
    CertDB().AddCertificate(old.cert, TCertDBStore::csPartner);
    const TCertItem item{
        .refs = {TCertReference::CreateFromCert(old.cert, TCertDBStore::csPartner, {TCertUsage::cuOFTP2_TLS})}};
    CertDB().SetPartnerCertItem(cert_item::kFtps, partner.keyCode, item);
    // A second partner holds the same item, to show that the renewal does not spread to others
    // that use the old certificate.
    CertDB().SetPartnerCertItem(cert_item::kFtps, "FTP99999999", item);
    RunJob(partner, {"x.txt"});
    EXPECT_EQ(Slurp(ftp.RootFolder() / "x.txt"), "data of x.txt");
    // The list must equal the renewed certificate alone: the old reference is replaced, not kept
    // beside it.
    EXPECT_EQ(CertDB().CopyAllPartnerCerts(partner.keyCode, TCertUsage::cuOFTP2_TLS, cert_item::kFtps),
              CertificateList{renewed.cert});
    EXPECT_EQ(CertDB().CopyAllPartnerCerts("FTP99999999", TCertUsage::cuOFTP2_TLS, cert_item::kFtps),
              CertificateList{old.cert});
}

TEST_F(FtpTest, ActiveModeWithEncryptedDataFailsAtOnceWhereLibcurlCannotDoIt) {
    const unsigned version = curl_version_info(CURLVERSION_NOW)->version_num;
    // libcurl packs its version as one byte each for major, minor and patch, so the test runs from
    // 7.87.0 up to, but not including, 8.1.0.
    if (version < 0x075700 || version >= 0x080100)
        GTEST_SKIP() << "this libcurl starts TLS on data connections that the server opens";
    TempDir folder;
    FtpServer server(folder.Get(), "explicit");
    const auto partner = AddFtpPartner(server, [](TFTPPartner& p) {
        p.SetSSLMode(TFTPSSLMode::sslmExplicit);
        p.SetPassiveMode(false);
        p.SetClientUpload(true);
    });
    TrustForPartner(server, partner.keyCode);
    const auto start = std::chrono::steady_clock::now();
    const JobPtr job = RunJob(partner, {"x.txt"});
    // The refusal has to come at once. The generous limit only tells it from a session that waits
    // for a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Other failures in these tests end in ftsError; here no transfer was tried, so the state is
    // still ftsNone.
    EXPECT_EQ(job->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsNone); // stays to send
    EXPECT_TRUE(std::filesystem::is_empty(server.RootFolder()));                               // not even an empty file
    EXPECT_FALSE(events_.Contains("BeginSession"));
    EXPECT_TRUE(events_.Contains("Active mode with encrypted data connections is not possible"));
}

TEST(FtpListing, ReadsTheFormsThatServersSend) {
    // The flag tells MLSD lines from LIST lines. In an MLSD line the name starts after the first
    // blank and may contain more of them, and the carriage return at the end is not part of it.
    const auto mlsd = ParseFtpListLine("type=file;size=1234;modify=20240131090700; a b.edi\r", true);
    ASSERT_TRUE(mlsd);
    EXPECT_EQ(mlsd->name, "a b.edi");
    EXPECT_EQ(mlsd->size, 1234);
    EXPECT_FALSE(mlsd->isFolder);
    // The entry for the listed folder itself yields no result, just like the "total" line of a
    // Unix listing.
    EXPECT_FALSE(ParseFtpListLine("type=cdir;modify=20240131090700; .", true));
    EXPECT_TRUE(ParseFtpListLine("type=dir;modify=20240131090700; sub", true)->isFolder);
    // With the flag off, the line itself shows whether it has the Unix or the DOS form. The name
    // is all that follows the time, blanks included.
    const auto unix = ParseFtpListLine("-rw-r--r--   1 edi01    ediusers       5 Jan  5 09:07 name with blanks", false);
    ASSERT_TRUE(unix);
    EXPECT_EQ(unix->name, "name with blanks");
    EXPECT_EQ(unix->size, 5);
    const auto dos = ParseFtpListLine("01-31-24  09:07AM                 5120 ORDERS.EDI", false);
    ASSERT_TRUE(dos);
    EXPECT_EQ(dos->name, "ORDERS.EDI");
    EXPECT_EQ(dos->size, 5120);
    EXPECT_TRUE(ParseFtpListLine("01-31-24  09:07AM       <DIR>          sub", false)->isFolder);
    EXPECT_FALSE(ParseFtpListLine("total 12", false));
}

} // namespace
} // namespace qx5::test
