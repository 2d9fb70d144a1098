#include "e2e/support/instance.h"
#include "filterengine/register.h"
#include "jobs/list/job_file.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "platform/folder_listing.h"
#include "support/wait.h"

namespace qx5::test {
namespace {

TEST(ProgramJobs, AJobKeepsItsFilesWheneverTheProgramIsKilled) {
    CoreServices core;
    RegisterFilterEngine(core.GetServices());
    RegisterPartners(core.GetServices());
    RegisterJobs(core.GetServices());
    const TestPartner partner =
        AddOFTPPartner("Host", [](auto& record) { record.ChangeSpecialFuncs().ebcDicSend = true; });
    const Path file = DirMan().Decode(kJobFile);
    // More than the flag files write at once
    std::vector<std::string> names;
    for (int i = 100; i < 250; ++i)
        names.push_back(std::to_string(i));
    {
        const JobPtr job = NewJob(partner, names);
        job->GetFileList().LoadExtInfos(ExtInfo::LoadOrCreate);
        job->state = TOdetJobState::jsNeedsPreparing;
        Spit(file, WriteJobFile({{*job, job->FileEntries()}}));
    }
    core.Restart();
    const auto saved = [&] { return ReadJobFile(Slurp(file)).jobs.at(0); };

    Instance qx5(core.Root());
    // Each kill hits the next step, unless the program is faster than this test.
    const std::function<bool()> steps[] = {[&] { return !FileExists(partner.outDir / "100"); },
                                           [&] { return FileExists(partner.outDir / "Original/150"); },
                                           [&] { return FileExists(partner.outDir / "110"); }, [] { return false; }};
    for (const auto& reached : steps) {
        ASSERT_TRUE(qx5.Start()) << qx5.Output();
        ASSERT_TRUE(WaitUntil([&] { return reached() || saved().record.jobPrepared; })) << qx5.Output();
        qx5.Kill();
    }
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);
    const auto files = saved().files;
    ASSERT_EQ(files.size(), names.size());
    EXPECT_EQ(DirContent(partner.outDir), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        Bytes ebcdic = "\x84\x81\xA3\x81\x40\x96\x86\x40";
        for (const char digit : names[i])
            ebcdic += static_cast<char>(digit + 0xC0);
        EXPECT_EQ(Slurp(files[i].file), ebcdic);
        EXPECT_EQ(Slurp(partner.outDir / "Original" / names[i]), "data of " + names[i]);
    }
}

} // namespace
} // namespace qx5::test
