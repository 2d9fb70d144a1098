/*
 * Runs the whole program against a local web server that stands in as the proxy through which the
 * Odette trust list is fetched. The first test prepares an installation with services in this
 * process, then starts an Instance on the same folder and judges it by the saved job, the
 * encrypted file and the server's request count. The second withholds the server's answer and
 * expects start and stop to succeed regardless.
 */
#include "e2e/support/instance.h"
#include "filterengine/register.h"
#include "jobs/list/job_file.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "security/certdb/cert_paths.h"
#include "security/support/trust_list_builder.h"
#include "security/support/web_server.h"
#include "support/shell.h"
#include "support/wait.h"

#include <latch>

namespace qx5::test {
namespace {

using namespace trust_list;
using ::testing::HasSubstr;

/// Odette's list comes from a proxy of the test's own.
std::string SettingsFor(const WebServer& proxy) {
    return Format("[Security]\r\nUseTSL=1\r\nOdetteTSLUnsecure=1\r\n"
                  "[Proxy]\r\nUseProxy=1\r\nHost=127.0.0.1\r\nPort=%d\r\n",
                  proxy.Port());
}

TEST(ProgramTrustLists, AWaitingJobIsEncryptedForAPartnerWhomOnlyTheListVouchesFor) {
    TestPki pki;
    const Identity signer = pki.SelfSigned({.name = "List operator", .fromDay = -100});
    const Identity listed = pki.Authority("Listed CA");
    const Identity theirs = pki.Issue(listed, {.name = "Acme", .rsa = true});
    WebServer web;
    web.Serve(kOdettePath, Signed(Scheme(30) + Naming(listed), signer));

    CoreServices core;
    RegisterFilterEngine(core.GetServices());
    StartSecurity(core.GetServices());
    RegisterPartners(core.GetServices());
    RegisterJobs(core.GetServices());
    const TestPartner partner = AddOFTPPartner("Acme", [](auto& record) { record.SetOutCryptFiles(true); });
    // The listed CA itself is not added here, so the link from this certificate to a trusted
    // issuer has to come from the downloaded list.
    CertDB().AddPartnerCert(partner.keyCode, kOftp2Usages, {}, std::nullopt, theirs.cert);
    const Path jobs = DirMan().Decode(kJobFile);
    {
        const JobPtr job = NewJob(partner, {"a"});
        job->GetFileList().LoadExtInfos(ExtInfo::LoadOrCreate);
        // Leaves the encryption to the started program; this process only writes the job down.
        job->state = TOdetJobState::jsNeedsPreparing;
        Spit(jobs, WriteJobFile({{*job, job->FileEntries()}}));
    }
    core.Restart();
    core.PutFile("$PREF$\\Odette.ini", SettingsFor(web));
    ShellOutput(Format("openssl crl2pkcs7 -nocrl -certfile %s -outform DER -out %s", signer.certFile,
                       DirMan().Decode(kUserStoreFile)));

    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const auto saved = [&] { return ReadJobFile(Slurp(jobs)).jobs.at(0).record; };
    // Waiting for either outcome lets a failed preparation end the wait early; the assertion after
    // the stop then tells the two apart.
    ASSERT_TRUE(WaitUntil([&] { return saved().jobPrepared || saved().state == TOdetJobState::jsPrepareError; }));
    EXPECT_EQ(qx5.Stop(), 0);
    ASSERT_TRUE(saved().jobPrepared) << qx5.Output();
    EXPECT_EQ(ShellOutput(Format("openssl cms -decrypt -binary -inform DER -in %s -inkey %s", partner.outDir / "a",
                                 theirs.keyFile)),
              "data of a");

    // The next start makes do with the copy.
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);
    EXPECT_THAT(WithoutNoOwnTlsCertificate(qx5.Output()), testing::Not(HasSubstr("Error")));
    // The count spans both starts: one download by the first, none by the second.
    EXPECT_EQ(web.Requests(kOdettePath), 1);
}

TEST(ProgramTrustLists, ItGetsReadyWhileTheListsServerSaysNothing) {
    std::latch answer(1);
    WebServer web;
    // Declared after the latch and the server, so it is destroyed before them and frees a handler
    // still waiting, even when an assertion leaves the test early.
    const ScopeExit release([&] { answer.count_down(); });
    web.Serve(kOdettePath, [&](BytesView) {
        answer.wait();
        return "";
    });
    Instance qx5;
    Spit(qx5.Root() / "Config/Odette.ini", SettingsFor(web));
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(web.Requests(kOdettePath), 1);
    EXPECT_EQ(qx5.Stop(), 0);
    // The latch is still closed here, so the download failed without having had an answer.
    EXPECT_THAT(qx5.Output(), HasSubstr("Error downloading TSL from"));
}

} // namespace
} // namespace qx5::test
