/*
 * Runs a real instance against a prepared data root to check that an automation rule moves a
 * matching file into the partner's outgoing folder and records a job that is still stored after a
 * kill and a second start.
 */
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "support/wait.h"

namespace qx5::test {
namespace {

TEST(Automation, ARuleTurnsADroppedFileIntoAJobThatOutlivesAKill) {
    CoreServices data;
    RegisterPartners(data.GetServices());
    const TestPartner partner = AddOFTPPartner("Acme");
    data.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*.edi</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                 partner.keyCode));
    // Does not match *.edi, so the rule must leave it where it is; its path also gives the drop
    // folder used below.
    const Path other = data.PutFile("$DATA$\\Drop\\notes.txt", "stays");
    data.Restart();

    Instance qx5(data.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const Path dropped = Spit(other.parent_path() / "orders.edi", "UNB");
    const Path jobs = qx5.Root() / "Jobs.dat";
    const auto jobIsStored = [&] { return FileExists(jobs) && Slurp(jobs).find("orders.edi") != std::string::npos; };
    ASSERT_TRUE(WaitUntil(jobIsStored)) << qx5.Output();
    // Killing only after the name is in Jobs.dat matters: earlier, the second run could create the
    // job itself and hide a lost one.
    qx5.Kill();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);

    EXPECT_TRUE(jobIsStored());
    EXPECT_EQ(Slurp(partner.outDir / "orders.edi"), "UNB");
    EXPECT_FALSE(FileExists(dropped));
    EXPECT_TRUE(FileExists(other));
    EXPECT_THAT(WithoutNoOwnTlsCertificate(qx5.Output()), testing::Not(testing::HasSubstr("Error")));
}

} // namespace
} // namespace qx5::test
