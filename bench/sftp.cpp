// The SFTP server against OpenSSH's own, each fed by OpenSSH's client with the same cipher: 1 GiB up and down, and
// listing a folder of 10,000 files against ten of 1,000.

#include "bench/support/measure.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "sftp/sftp_handler.h"
#include "sftp/sftp_settings.h"
#include "sftp/support/sftp_fixture.h"

using namespace qx5;

namespace {

constexpr int kMegabytes = 1024;
// Both clients get it through `-c`, so the two servers are compared under the same encryption
// work.
constexpr std::string_view kCipher = "aes128-gcm@openssh.com";
constexpr std::string_view kPassword = "Bench-Pw-1";

// Borrows the test fixture's root folder, partner set-up and `RunUntil` outside a test run: `main`
// creates it directly, and the empty `TestBody` only makes the class concrete. Our server runs
// inside this process, while the clients are processes of their own.
class Bench : public test::SftpTest {
public:
    Bench() {
        const SshKey key = SshKey::Generate(SshKeyAlgorithm::EDDSA);
        Settings().Set(kSFTPHostKeys[3].enabled, true);
        // The exported key is text of several lines, which are joined into one comma text to fit a
        // single setting. The index must be the same as in the line that enables the key.
        Settings().Set(kSFTPHostKeys[3].privateKey, ToCommaText(SplitLines(key.ExportPrivate()), {.strict = true}));
        Settings().Set(kSFTPServerEnabled, true);
        // Port 0 lets the system choose a free one; `Ours` asks the handler for the port it really
        // got.
        Settings().Set(kSFTPServerPort, 0);
        manager_.SetHandler(handler_);
        handler_.SetOptions({});
        partner_ = AddPartner("Peer", [](TSFTPPartner& p) {
            p.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
            p.SetLocalUsername("edi01");
            p.SetServerPassword(kPassword);
        });
        test::Spit(Root() / "password", std::string(kPassword) + "\n");
        // The client runs this script to obtain the password, so it must print the same one that
        // the partner was given, and must be executable.
        test::Spit(Root() / "askpass", "#!/bin/sh\ncat " + test::ShellQuote((Root() / "password").string()) + "\n");
        std::filesystem::permissions(Root() / "askpass", std::filesystem::perms::owner_all);
        test::ShellOutput("ssh-keygen -q -t ed25519 -N '' -f " + test::ShellQuote((Root() / "client_key").string()));
        // OpenSSH's server gets the public half, and `Theirs` logs in with the private one. The
        // key pair must therefore exist before the server is created.
        openSsh_.emplace(sshFolder_.Get(), test::Slurp(Root() / "client_key.pub"));
        ForceDirectories(Root() / "local");
        ForceDirectories(Root() / "remote");
    }
    void TestBody() override {}
    const Path& Folder() const { return Root(); }

    /// Runs the client's commands against our server and waits for its line to end.
    double Ours(const std::string& commands) {
        const Path file = test::Spit(Root() / "commands", commands);
        // The commands come through standard input, because `sftp -b` turns on batch mode, in
        // which ssh does not ask for a password. Public keys are switched off so that the login
        // uses the password.
        const std::string command =
            Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -c %s -o StrictHostKeyChecking=no "
                   "-o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no -P %d edi01@%s < %s >/dev/null 2>&1",
                   test::ShellQuote((Root() / "askpass").string()), kCipher, handler_.GetListenPort(),
                   test::LoopbackAddress(), test::ShellQuote(file.string()));
        const double seconds = bench::Seconds([&] { test::ShellOutput(command); });
        // Waits after the clock has stopped, so that the session's end is not counted and the next
        // measurement does not start beside it.
        if (!RunUntil([&] { return manager_.ReleasePending() == 0; }))
            throw Exception("The session did not end");
        return seconds;
    }

    double Theirs(const std::string& commands) {
        const Path file = test::Spit(Root() / "commands", commands);
        // A login by key needs no prompt, so `-b` works here.
        const std::string command =
            Format("sftp -q -b %s -c %s -i %s -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -P %d "
                   "%s@%s >/dev/null 2>&1",
                   test::ShellQuote(file.string()), kCipher, test::ShellQuote((Root() / "client_key").string()),
                   openSsh_->Port(), test::OpenSshServer::User(), test::LoopbackAddress());
        return bench::Seconds([&] { test::ShellOutput(command); });
    }

    void MakeBig(const Path& file) {
        TFileStreamEx out(file, FileMode::Create);
        // One block of noise is written 1024 times, which gives 1 GiB while holding only 1 MiB in
        // memory. That matters because `main` reports this process's own peak.
        const Bytes block = test::Noise(1024 * 1024);
        for (int i = 0; i < kMegabytes; ++i)
            out.Write(block);
    }

    void MakeMany(const Path& folder, int count) {
        // Emptied first, so that the folder holds exactly `count` files; in `main` this also drops
        // the big file, and later the first 1,000.
        std::filesystem::remove_all(folder);
        ForceDirectories(folder);
        for (int i = 0; i < count; ++i)
            test::Spit(folder / Format("file%05d.edi", i), "x");
    }

    test::SftpTestPartner partner_;
    test::TempDir sshFolder_;
    // Optional because its key is generated in the constructor's body, after the members are
    // initialised.
    std::optional<test::OpenSshServer> openSsh_;
    test::FakeManager manager_;
    // Declared after `manager_`, which it is constructed with, so it is also destroyed before it.
    SFTPAbstractHandler handler_{manager_};
};

} // namespace

int main() {
    Bench bench;
    const Path local = bench.Folder() / "local", remote = bench.Folder() / "remote";
    bench.MakeBig(local / "big.bin");
    const double oursUp = bench.Ours(Format("put %s/big.bin big.bin\n", local));
    const double theirsUp = bench.Theirs(Format("put %s/big.bin %s/big.bin\n", local, remote));
    bench::ReportRatio("1 GiB to the server", oursUp, theirsUp, 1.5);

    // The upload arrived in the partner's `inDir`, while downloads are served from `outDir`.
    // Moving it saves writing another 1 GiB.
    std::filesystem::rename(bench.partner_.inDir / "big.bin", bench.partner_.outDir / "big.bin");
    std::filesystem::remove(local / "big.bin");
    const double oursDown = bench.Ours(Format("get big.bin %s/big.bin\n", local));
    // Removed before the second download too, so that both clients create the file anew instead of
    // overwriting one.
    std::filesystem::remove(local / "big.bin");
    const double theirsDown = bench.Theirs(Format("get %s/big.bin %s/big.bin\n", remote, local));
    bench::ReportRatio("1 GiB from the server", oursDown, theirsDown, 1.5);
    bench::ReportAmount("peak memory", bench::PeakMegabytes(), "MB", 200);

    bench.MakeMany(bench.partner_.outDir, 1000);
    const double thousand = bench.Ours("ls -l\n");
    bench.MakeMany(bench.partner_.outDir, 10000);
    const double tenThousand = bench.Ours("ls -l\n");
    // Shows whether the time grows faster than the number of files: if 1,000 take 0.2 s, 10,000
    // are measured against 2 s, and the factor of 1.5 corresponds to 3 s.
    bench::ReportRatio("listing 10,000 files against ten times 1,000", tenThousand, 10 * thousand, 1.5);
}
