/*
 * Drives the SFTP client through whole sessions with a real OpenSSH server on the loopback
 * address. The fixture creates a client key and starts the server with its public half;
 * AddClientPartner() then stores a partner that fits this server, and RunJob() carries out one job
 * until its line is released. The tests compare the folders on both sides, the state of each file
 * in the job and the recorded events. They cover transfer modes, a changed host key, unusable file
 * names and faults that concern one file only.
 */
#include "sftp/support/sftp_fixture.h"

#include "jobs/list/odet_job.h"
#include "sftp/sftp_handler.h"

namespace qx5::test {
namespace {

/// Our client against OpenSSH's server, logging in with a key that PuTTY's key generator made.
class SftpClientTest : public SftpTest {
protected:
    SftpClientTest() {
        const Path ppk = sshFolder_ / "client.ppk";
        // Reading the new passphrase from /dev/null makes it empty, so puttygen does not prompt
        // and the key is stored unencrypted.
        ShellOutput("puttygen -q -t ed25519 --new-passphrase /dev/null -o " + ShellQuote(ppk.string()));
        server_.emplace(sshFolder_.Get(), ShellOutput("puttygen " + ShellQuote(ppk.string()) + " -O public-openssh"));
        clientKey_ = Slurp(ppk);
        // The handler takes the manager in its constructor, so the way back can only be set here.
        // For the same reason manager_ has to be declared before handler_.
        manager_.SetHandler(handler_);
    }

    SftpTestPartner AddClientPartner(const std::function<void(TSFTPPartner&)>& change = {}) {
        return AddPartner("Remote", [&](TSFTPPartner& p) {
            p.SetServer(LoopbackAddress());
            p.SetPort(server_->Port());
            p.SetUserName(OpenSshServer::User());
            p.SetLoginMethod(TSFTPLoginMethod::lmKey);
            const SshKey key = SshKey::ParsePrivate(clientKey_);
            p.SetClientKey(&key);
            EXPECT_TRUE(p.SetSeverKey(SshKey::ParsePublic(server_->HostKey())));
            // The test's own change comes last and can therefore override the defaults above, as
            // the test of a changed host key does.
            if (change)
                change(p);
        });
    }

    /// Runs a job for these files of the partner's outgoing folder, as the manager would, until its line is gone.
    JobPtr RunJob(const SftpTestPartner& partner, const std::vector<std::string>& names) {
        // Files get their lines in the job in the order of names, so GetFileLine(0) belongs to the
        // first name given.
        JobPtr job = TOdetJob::Create(partner.keyCode, nullptr, Now());
        for (const std::string& name : names)
            job->GetFileList().AddFile(Spit(partner.outDir / name, "data of " + name));
        auto line = handler_.CreateActiveLine(job->GetPartnerDBRecord()->GetNetworkParams(), job->jobID);
        handler_.InitializeActiveConnection(manager_.Adopt(std::move(line)), {}, job, manager_);
        EXPECT_TRUE(RunUntil([&] { return manager_.ReleasePending() == 0; }));
        // Handles what was still queued when the line went away, so that the events are complete
        // for the checks.
        ProcessEvents();
        return job;
    }

    TempDir sshFolder_;
    std::optional<OpenSshServer> server_;
    std::string clientKey_;
    FakeManager manager_;
    SFTPAbstractHandler handler_{manager_};
};

TEST_F(SftpClientTest, FetchesByMaskMovesAwayAndUploadsUnderATemporaryName) {
    const Path remote = Root() / "remote";
    // The partner's field holds 40 characters of the folder, and a longer one would be cut to a folder outside the
    // test's own, which the moved files would be left in.
    const Path moved = remote / "done" / "deeper";
    if (moved.native().size() > 40)
        GTEST_SKIP() << "the temporary folder's path is too long for the partner's move target: " << moved;
    Spit(remote / "src" / "a.edi", "first");
    // The upper-case extension still has to match the mask "*.edi".
    Spit(remote / "src" / "b.EDI", "second");
    Spit(remote / "src" / "c.txt", "not for us");
    Spit(remote / "target" / "x.txt", "an older x");
    const auto partner = AddClientPartner([&](TSFTPPartner& p) {
        p.SetClientDownload(true);
        p.SetRSource((remote / "src").string());
        p.SetRemotePattern("*.edi");
        p.SetReceivedMode(TReceivedFileMode::rfmMove);
        p.SetReceivedMoveTarget(moved.string());
        p.SetClientUpload(true);
        p.SetRTarget((remote / "target").string());
        // The star stands for the file's name, so x.txt goes up as tmp_x.txt and gets its real
        // name afterwards.
        p.SetUploadName("tmp_*");
        p.SetSFMode(TSendFileMode::sfmOverwrite);
    });
    // A download must not overwrite this file: the remote a.edi has to arrive under another name.
    Spit(partner.inDir / "a.edi", "a local namesake");
    // Creates a folder, not a file, with the temporary name of w.txt, so that this one upload
    // fails.
    ForceDirectories(remote / "target" / "tmp_w.txt");
    const JobPtr job = RunJob(partner, {"w.txt", "x.txt", "y.txt"});

    EXPECT_EQ(Slurp(partner.inDir / "a.edi"), "a local namesake");
    EXPECT_EQ(Slurp(partner.inDir / "b.EDI"), "second");
    EXPECT_FALSE(FileExists(partner.inDir / "c.txt"));
    // The three entries are the local namesake, the renamed copy of the remote a.edi, and b.EDI.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(partner.inDir), {}), 3);
    EXPECT_EQ(Slurp(moved / "a.edi"), "first");
    // The move took the file away at the source, while c.txt, which the mask leaves out, stays
    // where it was.
    EXPECT_FALSE(FileExists(remote / "src" / "a.edi"));
    EXPECT_TRUE(FileExists(remote / "src" / "c.txt"));

    EXPECT_EQ(Slurp(remote / "target" / "x.txt"), "data of x.txt");
    EXPECT_EQ(Slurp(remote / "target" / "y.txt"), "data of y.txt");
    EXPECT_FALSE(FileExists(remote / "target" / "tmp_x.txt"));
    // A folder where the temporary name would be keeps that one file from going up.
    EXPECT_FALSE(FileExists(remote / "target" / "w.txt"));
    // The first file's failure does not stop the job: the two files after it are still sent.
    EXPECT_EQ(job->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsError);
    // A file that was sent leaves the outgoing folder for its backup folder.
    EXPECT_TRUE(FileExists(partner.outDir / "backup" / "x.txt"));
    EXPECT_EQ(job->GetFileList().GetFileLine(1).TransferState(), TFileTransferState::ftsSendSuccess);
    EXPECT_EQ(job->GetFileList().GetFileLine(2).TransferState(), TFileTransferState::ftsSendSuccess);
    EXPECT_TRUE(events_.Contains("Login successful"));
    EXPECT_EQ(events_.Count("EndReceivingFile 1"), 2u);
    EXPECT_TRUE(events_.Contains(Format("InternalError %d", static_cast<int>(InternalErrors::ieLocalFileRenamed))));
    // Neither the failed file nor the rename counts as a failure of the session, which ends
    // without an error.
    EXPECT_TRUE(events_.Contains(Format("InternalError %d", static_cast<int>(InternalErrors::EndNoError))));
}

TEST_F(SftpClientTest, AChangedHostKeyStopsItBeforeTheLogin) {
    const auto partner = AddClientPartner([](TSFTPPartner& p) {
        p.SetClientUpload(true);
        // Replaces the real host key stored by the fixture with a random one of the same
        // algorithm. The server then presents a key that contradicts the saved one.
        EXPECT_TRUE(p.SetSeverKey(SshKey::Generate(SshKeyAlgorithm::EDDSA)));
    });
    const JobPtr job = RunJob(partner, {"x.txt"});
    EXPECT_TRUE(events_.Contains("Saved server key for \"EDDSA\" doesn't match the received key."));
    EXPECT_FALSE(events_.Contains("BeginSession"));
    EXPECT_FALSE(events_.Contains("Login successful"));
    // The file was not sent, so it must still be in the outgoing folder and not in the backup.
    EXPECT_TRUE(FileExists(partner.outDir / "x.txt"));
    // The server's own log confirms that the client never got as far as logging in with its key.
    EXPECT_EQ(server_->Log().find("Accepted publickey"), std::string::npos);
}

TEST_F(SftpClientTest, ListedNamesThatAreNoSafeLocalNamesAreRefused) {
    const Path remote = Root() / "remote";
    // The escape ends before the "n", which is no hexadecimal digit, so the name contains the
    // single character 1.
    Spit(remote / "bad\x01name.edi", "control character");
    Spit(remote / ".hidden.edi", "one of our own temporary names");
    Spit(remote / "ExtFileFlags.ini", "the flags of a folder");
    Spit(remote / "good.edi", "fine");
    // No mask is set, so the partner's default "*" lets all four names through to the check of
    // local names.
    const auto partner = AddClientPartner([&](TSFTPPartner& p) {
        p.SetClientDownload(true);
        p.SetRSource(remote.string());
    });
    RunJob(partner, {});
    // What the session and the server said, should the file be missing.
    ASSERT_TRUE(FileExists(partner.inDir / "good.edi")) << testing::PrintToString(events_.Lines()) << server_->Log();
    EXPECT_EQ(Slurp(partner.inDir / "good.edi"), "fine");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(partner.inDir), {}), 1);
    // Each refused name is reported by itself, and the good file is fetched all the same.
    EXPECT_EQ(events_.Count("cannot be used as a local file name"), 3u);
}

TEST_F(SftpClientTest, MissingFoldersAndExistingFilesAreReportedPerFile) {
    const Path remote = Root() / "remote";
    Spit(remote / "target" / "x.txt", "keep me");
    const auto partner = AddClientPartner([&](TSFTPPartner& p) {
        p.SetClientDownload(true);
        // A missing source folder ends only the download; the upload in the same session still
        // takes place.
        p.SetRSource((remote / "missing").string());
        p.SetClientUpload(true);
        p.SetRTarget((remote / "target").string());
        p.SetSFMode(TSendFileMode::sfmSkip);
    });
    const JobPtr job = RunJob(partner, {"x.txt", "z.txt"});
    EXPECT_TRUE(events_.Contains("does not exist."));
    EXPECT_TRUE(events_.Contains("already exists. File upload skipped."));
    EXPECT_EQ(Slurp(remote / "target" / "x.txt"), "keep me");
    EXPECT_EQ(Slurp(remote / "target" / "z.txt"), "data of z.txt");
    // A file skipped because its target exists counts as an error in the job, although nothing
    // went wrong in the transfer. The file after it is sent normally.
    EXPECT_EQ(job->GetFileList().GetFileLine(0).TransferState(), TFileTransferState::ftsError);
    EXPECT_EQ(job->GetFileList().GetFileLine(1).TransferState(), TFileTransferState::ftsSendSuccess);
}

} // namespace
} // namespace qx5::test
