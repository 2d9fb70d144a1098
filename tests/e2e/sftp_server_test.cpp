#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "filterengine/register.h"
#include "foundation/text.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/net/blocking_tcp.h"
#include "sftp/sftp_partner.h"
#include "sftp/sftp_settings.h"
#include "support/shell.h"
#include "support/wait.h"

namespace qx5::test {
namespace {

TEST(ProgramSftp, APartnerFetchesAndPutsThroughTheRunningProgram) {
    CoreServices core;
    RegisterFilterEngine(core.GetServices());
    RegisterPartners(core.GetServices());
    RegisterJobs(core.GetServices());
    ASSERT_TRUE(TSFTPPartner::NewDatabase());
    const Path in = core.Root() / "In" / "Peer", out = core.Root() / "Out" / "Peer";
    ForceDirectories(in);
    Spit(out / "orders.edi", "for the partner");
    {
        TSFTPPartner table(DBMode::Write);
        table.GetNewSet();
        table.SetName("Peer");
        table.SetDirIncoming(in.string());
        table.SetDirOutgoing(out.string());
        table.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
        table.SetLocalUsername("edi01");
        table.SetServerPassword("Peer-Pw-9");
        table.SaveCurrentSet();
    }
    const int port = TcpListener(0).Port();
    Settings().Set(kSFTPServerEnabled, true);
    Settings().Set(kSFTPServerPort, port);
    Settings().Set(kSFTPHostKeys[3].enabled, true);
    Settings().Set(kSFTPHostKeys[3].privateKey,
                   ToCommaText(SplitLines(SshKey::Generate(SshKeyAlgorithm::EDDSA).ExportPrivate()), {.strict = true}));
    core.Restart();

    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const TempDir client;
    Spit(client / "password", "Peer-Pw-9\n");
    Spit(client / "askpass", "#!/bin/sh\ncat " + ShellQuote((client / "password").string()) + "\n");
    std::filesystem::permissions(client / "askpass", std::filesystem::perms::owner_all);
    Spit(client / "invoice.edi", "for us");
    Spit(client / "commands", Format("get orders.edi %s/orders.edi\nput %s/invoice.edi\n", client.Get(), client.Get()));
    ShellOutput(Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -o StrictHostKeyChecking=no "
                       "-o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no -P %d edi01@%s < %s",
                       ShellQuote((client / "askpass").string()), port, qx5.Address(),
                       ShellQuote((client / "commands").string())));
    EXPECT_EQ(Slurp(client / "orders.edi"), "for the partner");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(in / "invoice.edi"); })) << qx5.Output();
    EXPECT_EQ(Slurp(in / "invoice.edi"), "for us");
    EXPECT_TRUE(WaitUntil([&] { return FileExists(out / "backup" / "orders.edi"); }));
    EXPECT_EQ(qx5.Stop(), 0) << qx5.Output();
}

} // namespace
} // namespace qx5::test
